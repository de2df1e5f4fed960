/*
 * Serves simulated drives through the pass-through interface by drive letter. The constructor
 * gives each drive a letter slot, Open maps a fresh handle to a slot, and Send turns a
 * pass-through block into a Drive::Execute call, then maps the response back to status, sense and
 * a system error. The bus mutex guards the slots, the handles and each slot's vanished flag, but
 * is released while the drive runs a command. Once a drive vanishes, Open and Send fail for its
 * letter from then on.
 */
#include "sim/simulated_drive_bus.h"

#include <algorithm>
#include <cstring>

#include "platform/drive_letters.h"
#include "sim/description.h"

namespace sim {

namespace {

constexpr uint8_t kCheckCondition = 0x02;

// A transfer with no length or no buffer counts as no data, whatever the flag says; an unknown
// flag value also gives None.
Direction DirectionOf(const platform::ScsiPassThroughDirect& sptd) {
    if (sptd.DataTransferLength == 0 || sptd.DataBuffer == nullptr) return Direction::None;
    if (sptd.DataIn == platform::kDataIn) return Direction::In;
    if (sptd.DataIn == platform::kDataOut) return Direction::Out;
    return Direction::None;
}

}  // namespace

SimulatedDriveBus::SimulatedDriveBus(std::vector<std::shared_ptr<Drive>> drives,
                                     std::string lockPath)
    : lock_(std::move(lockPath)) {
    // One slot per letter; slots stay empty when there are fewer drives.
    drives_.resize(platform::kMaxLetteredDrives);
    // The drives with a letter of their own first, so that the others fill the gaps.
    std::vector<std::shared_ptr<Drive>> unplaced;
    for (auto& drive : drives) {
        // A drive with no letter, a letter that gives no index, or a letter whose slot is already
        // taken joins the unplaced list.
        const int index = platform::DriveIndexForLetter(drive->Position().letter);
        if (index >= 0 && drives_[static_cast<size_t>(index)].drive == nullptr)
            drives_[static_cast<size_t>(index)].drive = std::move(drive);
        else
            unplaced.push_back(std::move(drive));
    }
    // free never moves back, so example: with slots 1 and 2 taken, two unplaced drives land in
    // slots 0 and 3, in input order.
    size_t free = 0;
    for (auto& drive : unplaced) {
        while (free < drives_.size() && drives_[free].drive != nullptr) ++free;
        if (free == drives_.size()) break;  // more drives than letters: the rest stay out
        drives_[free].drive = std::move(drive);
    }
}

bool SimulatedDriveBus::HasDriveAt(int index) const {
    return index >= 0 && static_cast<size_t>(index) < drives_.size() &&
           drives_[static_cast<size_t>(index)].drive != nullptr;
}

SimulatedDriveBus::~SimulatedDriveBus() = default;

uint32_t SimulatedDriveBus::DriveType(char letter) {
    const int index = platform::DriveIndexForLetter(letter);
    std::lock_guard<std::mutex> lock(mutex_);
    return HasDriveAt(index) ? platform::kDriveCdrom : platform::kDriveNoRootDir;
}

platform::DriveHandle SimulatedDriveBus::Open(char letter, bool /*readWrite*/) {
    const int index = platform::DriveIndexForLetter(letter);
    std::lock_guard<std::mutex> lock(mutex_);
    if (!HasDriveAt(index)) return platform::kInvalidDrive;
    if (drives_[static_cast<size_t>(index)].vanished) return platform::kInvalidDrive;
    // Each Open gets a fresh handle, even for a letter already open, so several handles can share
    // one drive.
    const platform::DriveHandle handle = nextHandle_++;
    openDrives_[handle] = static_cast<size_t>(index);
    return handle;
}

bool SimulatedDriveBus::QueryAlignmentMask(platform::DriveHandle handle, uint32_t* mask) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (openDrives_.count(handle) == 0) return false;
    *mask = kAlignmentMask;
    return true;
}

bool SimulatedDriveBus::Send(platform::DriveHandle handle, platform::PassThroughBlock& block,
                             uint32_t* systemError) {
    // The drive and its index are copied under the bus lock, which is then released so a slow or
    // late command does not block other letters; the shared_ptr keeps the drive alive through
    // Execute.
    std::shared_ptr<Drive> drive;
    size_t index = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto open = openDrives_.find(handle);
        if (open == openDrives_.end()) {
            *systemError = platform::kErrorIoDevice;
            return false;
        }
        index = open->second;
        if (drives_[index].vanished) {
            *systemError = platform::kErrorNotReady;
            return false;
        }
        drive = drives_[index].drive;
    }

    platform::ScsiPassThroughDirect& sptd = block.Sptd;
    // Cleared first, so a response without CHECK CONDITION leaves no stale sense from an earlier
    // command.
    std::memset(block.SenseBuffer, 0, sizeof block.SenseBuffer);
    const Direction direction = DirectionOf(sptd);
    // A CdbLength beyond the Cdb array is clamped; the drive itself refuses 0 or more than 16
    // bytes.
    const size_t cdbLength = std::min<size_t>(sptd.CdbLength, sizeof sptd.Cdb);
    const Response response =
        drive->Execute(sptd.Cdb, cdbLength, direction, static_cast<uint8_t*>(sptd.DataBuffer),
                       direction == Direction::None ? 0 : sptd.DataTransferLength);

    switch (response.outcome) {
    case Response::Outcome::Completed:
        sptd.ScsiStatus = response.status;
        // Like the kernel, deliver sense data only with CHECK CONDITION.
        if (response.status == kCheckCondition)
            std::memcpy(block.SenseBuffer, response.sense, sizeof response.sense);
        return true;
    case Response::Outcome::TimedOut:
        // A timeout reports status 0 and kErrorSemTimeout, and the slot stays usable.
        sptd.ScsiStatus = 0;
        *systemError = platform::kErrorSemTimeout;
        return false;
    // Vanished falls through to mark the slot, so the letter refuses Open and Send from then on.
    case Response::Outcome::Vanished: break;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        drives_[index].vanished = true;
    }
    sptd.ScsiStatus = 0;
    *systemError = platform::kErrorNotReady;
    return false;
}

void SimulatedDriveBus::Close(platform::DriveHandle handle) {
    std::lock_guard<std::mutex> lock(mutex_);
    openDrives_.erase(handle);
}

platform::DriveAttachment SimulatedDriveBus::DescribeAttachment(char letter) {
    platform::DriveAttachment attachment;
    if (DriveType(letter) == platform::kDriveCdrom)
        attachment.Connection = platform::DriveConnection::Simulated;
    return attachment;
}

platform::ExclusiveHold SimulatedDriveBus::HoldExclusive(char letter) {
    if (DriveType(letter) != platform::kDriveCdrom) return {};
    // Every simulated letter shares the one description lock, so holding one drive holds them all.
    return lock_.Take();
}

// Letting go for any letter releases that shared lock.
void SimulatedDriveBus::ReleaseExclusive(char /*letter*/) { lock_.LetGo(); }

}  // namespace sim
