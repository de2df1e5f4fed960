// Simulated drives as the program's drive bus, in place of the system's: a drive whose
// description gives it a letter (`position = F:`) is there, the others take the free letters
// from D: on in order, and commands go straight to their models.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/pass_through.h"
#include "sim/description_lock.h"
#include "sim/sim_drive.h"

namespace sim {

class SimulatedDriveBus final : public platform::DriveBus {
public:
    // The alignment the simulated adapter asks for, so that outgoing copies are aligned.
    static constexpr uint32_t kAlignmentMask = 3;

    // `lockPath`: the file whose lock stands for the drives' exclusive hold across processes
    // (empty: holds are not modelled and never refused).
    explicit SimulatedDriveBus(std::vector<std::shared_ptr<Drive>> drives,
                               std::string lockPath = {});
    ~SimulatedDriveBus() override;

    uint32_t DriveType(char letter) override;
    platform::DriveHandle Open(char letter, bool readWrite) override;
    bool QueryAlignmentMask(platform::DriveHandle handle, uint32_t* mask) override;
    // A time-out fails the request with 121; a drive that has vanished fails it with 21
    // (device not ready) and opens no more.
    bool Send(platform::DriveHandle handle, platform::PassThroughBlock& block,
              uint32_t* systemError) override;
    void Close(platform::DriveHandle handle) override;
    // A simulated drive has no connection and no device node.
    platform::DriveAttachment DescribeAttachment(char letter) override;
    // One exclusive lock (flock) on the lock file stands for all the drives of the
    // description: a second process that asks for any of them is refused.
    platform::ExclusiveHold HoldExclusive(char letter) override;
    void ReleaseExclusive(char letter) override;

private:
    struct Attached {
        std::shared_ptr<Drive> drive;
        bool vanished = false;
    };

    // Whether a drive is at the letter of drive-list index `index`.
    bool HasDriveAt(int index) const;

    std::mutex mutex_;
    std::vector<Attached> drives_;                        // by letter, from D:; a gap has no drive
    std::map<platform::DriveHandle, size_t> openDrives_;  // handle -> index in drives_
    platform::DriveHandle nextHandle_ = 1;
    DescriptionLock lock_;  // the drives' exclusive hold across processes
};

}  // namespace sim
