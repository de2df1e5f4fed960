// Where file systems are mounted: a disc that is mounted must not be pulled away from the
// file system by the tray command of an update.
#pragma once

#include <string>

namespace platform {

class MountTable {
public:
    virtual ~MountTable() = default;
    // The mount point of a file system mounted from the block device node `blockNode`
    // ("/dev/sr0"), matched by the node's device number rather than its name (a mount may
    // name the device by a link such as /dev/cdrom). Empty when nothing from it is mounted,
    // or when the node or the mount table cannot be read.
    virtual std::string MountPointOf(const std::string& blockNode) = 0;
};

}  // namespace platform
