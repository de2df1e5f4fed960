#include "platform/linux/sysfs_drive_bus.h"

#include <cerrno>
#include <filesystem>

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/drive_letters.h"
#include "platform/linux/node_holders.h"
#include "platform/linux/saved_inquiry.h"
#include "platform/linux/sg_io_request.h"
#include "platform/linux/sysfs_drive_connection.h"

namespace platform::linux_os {

SysfsDriveBus::SysfsDriveBus(std::string sysfsRoot, std::string deviceDir, std::string procRoot)
    : sysfsRoot_(std::move(sysfsRoot)),
      deviceDir_(std::move(deviceDir)),
      procRoot_(std::move(procRoot)) {}

namespace {

// /dev/sgN rather than the block node.
bool IsGenericNode(const std::string& path) {
    return path.compare(path.rfind('/') + 1, 2, "sg") == 0;
}

}  // namespace

const OpticalDrive* SysfsDriveBus::DriveFor(char letter) {
    std::call_once(scanned_, [this] {
        drives_ = FindOpticalDrives(sysfsRoot_, deviceDir_);
        if (drives_.size() > kMaxLetteredDrives) drives_.resize(kMaxLetteredDrives);
    });
    const int index = DriveIndexForLetter(letter);
    if (index < 0 || static_cast<size_t>(index) >= drives_.size()) return nullptr;
    return &drives_[static_cast<size_t>(index)];
}

uint32_t SysfsDriveBus::DriveType(char letter) {
    return DriveFor(letter) != nullptr ? kDriveCdrom : kDriveNoRootDir;
}

DriveHandle SysfsDriveBus::Open(char letter, bool readWrite) {
    const OpticalDrive* drive = DriveFor(letter);
    if (drive == nullptr) return kInvalidDrive;
    // Non-blocking, so that a block node opens without a medium; SG_IO itself still
    // waits for the command to end.
    const int access = readWrite ? O_RDWR : O_RDONLY;
    std::unique_lock<std::mutex> lock(mutex_);
    // While the drive is held, a second open of its node would be refused (the hold admits
    // no other open); the command goes through a copy of the held descriptor instead.
    const auto held = holds_.find(static_cast<char>(DriveIndexForLetter(letter)));
    int descriptor = held != holds_.end()
                         ? fcntl(held->second, F_DUPFD_CLOEXEC, 0)
                         : open(drive->devicePath.c_str(), access | O_NONBLOCK | O_CLOEXEC);
    bool busy = false;
    if (descriptor < 0 && errno == EBUSY && IsGenericNode(drive->devicePath)) {
        // Another process holds the node. The drive keeps its place among the drives (the
        // numbers the user sees do not move), answers INQUIRY from the kernel's saved copy,
        // and the hold check then names the program that has it (it refuses only on a
        // generic node). The saved copy's own descriptor stands for the drive until it is
        // closed.
        descriptor = open(SavedInquiryFile(*drive).c_str(), O_RDONLY | O_CLOEXEC);
        busy = descriptor >= 0;
    }
    if (descriptor < 0) return kInvalidDrive;
    lock.unlock();
    const SgNode kind = busy ? SgNode::Other : SgNodeOf(descriptor);
    lock.lock();
    if (static_cast<size_t>(descriptor) >= openNodes_.size()) openNodes_.resize(descriptor + 1);
    openNodes_[descriptor] = {true, drive->blockName, kind, busy};
    return descriptor;
}

bool SysfsDriveBus::QueryAlignmentMask(DriveHandle handle, uint32_t* mask) {
    std::string blockName;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const OpenNode* node = NodeOf(handle);
        if (node == nullptr) return false;
        blockName = node->blockName;
    }
    return ReadDmaAlignment(sysfsRoot_, blockName, mask);
}

bool SysfsDriveBus::Send(DriveHandle handle, PassThroughBlock& block, uint32_t* systemError) {
    SgNode kind;
    std::string busyDrive;
    {
        // Only descriptors this bus opened reach the kernel.
        std::lock_guard<std::mutex> lock(mutex_);
        const OpenNode* node = NodeOf(handle);
        if (node == nullptr) {
            *systemError = kErrorIoDevice;
            return false;
        }
        kind = node->kind;
        if (node->busy) busyDrive = node->blockName;
    }
    if (busyDrive.empty()) return SendBlock(handle, kind, block, systemError);
    // A drive another process holds: only a standard INQUIRY is answered, from the saved
    // copy; any other command fails as its open did.
    const SgCommand command = CommandOfBlock(block);
    SgOutcome outcome;
    outcome.error = EBUSY;
    if (command.direction == SG_DXFER_FROM_DEV &&
        IsStandardInquiry(command.cdb, command.cdbLength)) {
        const long copied =
            ReadSavedInquiry(SavedInquiryFile(OpticalDrive{busyDrive, {}}), command.cdb,
                             static_cast<uint8_t*>(command.data), command.length);
        if (copied >= 0) outcome = SgOutcome{};
    }
    return ReadSgIoOutcome(outcome, block, systemError);
}

std::string SysfsDriveBus::SavedInquiryFile(const OpticalDrive& drive) const {
    return (std::filesystem::path(sysfsRoot_) / "class" / "block" / drive.blockName / "device" /
            "inquiry")
        .string();
}

namespace {

// errno of opening `path` with `access`, 0 when it opens (it is closed again at once).
int OpenError(const std::string& path, int access) {
    const int descriptor = open(path.c_str(), access | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) return errno;
    close(descriptor);
    return 0;
}

std::string GroupName(gid_t gid) {
    std::string buffer(4096, '\0');
    group entry{};
    group* found = nullptr;
    if (getgrgid_r(gid, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr)
        return {};
    return found->gr_name;
}

}  // namespace

NodeAccess SysfsDriveBus::DescribeNode(char letter) {
    NodeAccess access;
    const OpticalDrive* drive = DriveFor(letter);
    if (drive == nullptr) return access;
    access.Path = drive->devicePath;
    const size_t slash = access.Path.rfind('/');
    access.GenericNode = access.Path.compare(slash + 1, 2, "sg") == 0;
    struct stat status {};
    if (stat(access.Path.c_str(), &status) == 0) access.Group = GroupName(status.st_gid);
    access.ReadError = OpenError(access.Path, O_RDONLY);
    access.WriteError = OpenError(access.Path, O_RDWR);
    return access;
}

DriveAttachment SysfsDriveBus::DescribeAttachment(char letter) {
    DriveAttachment attachment;
    const OpticalDrive* drive = DriveFor(letter);
    if (drive == nullptr) return attachment;
    attachment.Connection = ReadDriveConnection(sysfsRoot_, drive->blockName);
    attachment.BlockNode = (std::filesystem::path(deviceDir_) / drive->blockName).string();
    // The bus opens the generic node whenever the sg driver provides one.
    if (drive->devicePath != attachment.BlockNode) attachment.GenericNode = drive->devicePath;
    return attachment;
}

DriveAttachment SysfsDriveBus::DescribeGenericNode(const std::string& node) {
    DriveAttachment attachment;
    const std::string name = std::filesystem::path(node).filename().string();
    if (name.compare(0, 2, "sg") != 0) return attachment;
    attachment.GenericNode = node;
    std::error_code error;
    const std::filesystem::path blocks =
        std::filesystem::path(sysfsRoot_) / "class" / "scsi_generic" / name / "device" / "block";
    for (const auto& entry : std::filesystem::directory_iterator(blocks, error)) {
        const std::string blockName = entry.path().filename().string();
        attachment.Connection = ReadDriveConnection(sysfsRoot_, blockName);
        attachment.BlockNode = (std::filesystem::path(deviceDir_) / blockName).string();
        return attachment;
    }
    // A device without a block node (no sr driver): its place in the tree still tells.
    attachment.Connection = ReadDeviceConnection(sysfsRoot_, "scsi_generic", name);
    return attachment;
}

// The SCSI generic driver's O_EXCL: while it is held, every other open of /dev/sgN, by any
// process, fails with EBUSY (or waits, without O_NONBLOCK), and it is only granted when no
// other descriptor is open on the node. The block node's O_EXCL does not do this: on a
// block device it is a claim that keeps out mounts and other exclusive claimants, while
// ordinary opens of /dev/srN, and their SG_IO commands, go on as before; so a drive
// without a generic node (no sg module) is not held at all. Neither stops a program that
// opens the block node without O_EXCL: only programs that go through /dev/sgN, or that ask
// for the drive alone, are kept out.
ExclusiveHold SysfsDriveBus::HoldExclusive(char letter) {
    const OpticalDrive* drive = DriveFor(letter);
    if (drive == nullptr) return {};
    const std::string& node = drive->devicePath;
    if (!IsGenericNode(node)) return {};
    const char key = static_cast<char>(DriveIndexForLetter(letter));
    std::lock_guard<std::mutex> lock(mutex_);
    if (holds_.count(key) != 0) return {};
    // The exclusive open needs write access; without it the update cannot go on anyway, and
    // its own open says why.
    const int descriptor = open(node.c_str(), O_RDWR | O_EXCL | O_NONBLOCK | O_CLOEXEC);
    if (descriptor >= 0) {
        holds_[key] = descriptor;
        return {};
    }
    if (errno != EBUSY) return {};
    ExclusiveHold refused;
    refused.Refused = true;
    const NodeHolder holder = FindNodeHolder(procRoot_, node, static_cast<int>(getpid()));
    refused.HolderPid = holder.Pid;
    refused.HolderName = holder.Name;
    return refused;
}

void SysfsDriveBus::ReleaseExclusive(char letter) {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto held = holds_.find(static_cast<char>(DriveIndexForLetter(letter)));
    if (held == holds_.end()) return;
    close(held->second);
    holds_.erase(held);
}

void SysfsDriveBus::Close(DriveHandle handle) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        OpenNode* node = NodeOf(handle);
        if (node == nullptr) return;
        *node = OpenNode{};
    }
    close(handle);
}

DriveBus& LinuxDrives() {
    static SysfsDriveBus drives("/sys", "/dev");
    return drives;
}

}  // namespace platform::linux_os
