// The drive bus of a real system: optical drives from sysfs, commands through SG_IO.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/linux/sg_io_request.h"
#include "platform/linux/sysfs_optical_drives.h"
#include "platform/pass_through.h"

namespace platform::linux_os {

class SysfsDriveBus final : public DriveBus {
public:
    // The drives are read from <sysfsRoot>/class/block once, at the first call, and the
    // letters stay the same for the run; device nodes are opened under `deviceDir`. The
    // program holding a drive is looked for under `procRoot`.
    SysfsDriveBus(std::string sysfsRoot, std::string deviceDir, std::string procRoot = "/proc");

    uint32_t DriveType(char letter) override;
    // A drive whose node another process holds exclusively opens all the same: it answers
    // a standard INQUIRY from the kernel's saved copy and fails every other command.
    DriveHandle Open(char letter, bool readWrite) override;
    bool QueryAlignmentMask(DriveHandle handle, uint32_t* mask) override;
    bool Send(DriveHandle handle, PassThroughBlock& block, uint32_t* systemError) override;
    void Close(DriveHandle handle) override;
    NodeAccess DescribeNode(char letter) override;
    DriveAttachment DescribeAttachment(char letter) override;
    // From <sysfsRoot>/class/scsi_generic/sgN: the drive's block node beside it, if any.
    DriveAttachment DescribeGenericNode(const std::string& node) override;
    // The SCSI generic driver's exclusive open of the drive's /dev/sgN; see the definition
    // for why not the block node's.
    ExclusiveHold HoldExclusive(char letter) override;
    void ReleaseExclusive(char letter) override;

private:
    // The drive a letter names, or null.
    const OpticalDrive* DriveFor(char letter);
    // The kernel's saved copy of the drive's INQUIRY data.
    std::string SavedInquiryFile(const OpticalDrive& drive) const;

    const std::string sysfsRoot_;
    const std::string deviceDir_;
    const std::string procRoot_;
    std::once_flag scanned_;
    std::vector<OpticalDrive> drives_;
    // What is known of a descriptor this bus opened.
    struct OpenNode {
        bool open = false;
        std::string blockName;        // "srN"
        SgNode kind = SgNode::Other;  // decided once, at the open, not for every command
        // Another process held the node at the open: the descriptor is the saved INQUIRY
        // data's, and no command reaches the drive.
        bool busy = false;
    };
    // The node a handle names, or null when this bus did not open it; under mutex_. Defined
    // here so that the lookup made for every command is inlined.
    OpenNode* NodeOf(DriveHandle handle) {
        if (handle < 0 || static_cast<size_t>(handle) >= openNodes_.size()) return nullptr;
        OpenNode& node = openNodes_[static_cast<size_t>(handle)];
        return node.open ? &node : nullptr;
    }

    std::mutex mutex_;
    std::vector<OpenNode> openNodes_;  // indexed by descriptor: looked up for every command
    std::map<char, int> holds_;        // letter -> descriptor of its exclusive open; under mutex_
};

// The drive bus of the running system: drives from /sys, nodes under /dev. Made on first use.
DriveBus& LinuxDrives();

}  // namespace platform::linux_os
