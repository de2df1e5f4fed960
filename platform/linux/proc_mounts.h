// The mount table of this process from the kernel's mountinfo file.
#pragma once

#include <string>
#include <string_view>

#include "platform/mounts.h"

namespace platform::linux_os {

// A field of mountinfo with the kernel's octal escapes (\040 for a blank, \011, \012, \134)
// turned back into their characters.
std::string UnescapeMountField(std::string_view field);

// The mount point (unescaped) of the first line of a mountinfo text whose device field is
// major:minor; empty when there is none or the line is not in mountinfo's shape.
std::string FindMountPoint(std::string_view mountinfo, unsigned major, unsigned minor);

class ProcMountTable final : public MountTable {
public:
    // `mountinfoPath`: "/proc/self/mountinfo" on the running system, a file in tests.
    explicit ProcMountTable(std::string mountinfoPath) : path_(std::move(mountinfoPath)) {}
    std::string MountPointOf(const std::string& blockNode) override;
    // The same for a device number, as MountPointOf finds it from the node.
    std::string MountPointOfDevice(unsigned major, unsigned minor);

private:
    const std::string path_;
};

// The mount table of the running system.
MountTable& LinuxMounts();

}  // namespace platform::linux_os
