/*
 * Presents simulated drives as an ASPI bus. The constructor gives each drive an adapter and target
 * address, and every lookup goes through DriveAt. A command goes to the drive's Start, whose
 * response becomes a DeviceOutcome at once; SimulatedCommand keeps that outcome until the late
 * answer is due. Hold and Release work one lock file for all drives, whichever address is named.
 */
#include "aspi/simulated_bus.h"

#include <algorithm>

#include "platform/linux/sg_status.h"
#include "platform/scsi_codes.h"
#include "sim/description.h"

namespace aspi {

namespace {

// A request record names adapters and targets with one byte, and the counts of each must
// fit one too.
constexpr int kMaxPlaces = 255;

}  // namespace

// Example: two drives claim (0,2) and a third has no address. The first takes (0,2), and the other
// two fill (0,0) and (0,1) in turn.
SimulatedBus::SimulatedBus(std::vector<std::shared_ptr<sim::Drive>> drives, std::string lockPath)
    : lock_(std::move(lockPath)) {
    // The drives with an address of their own first, so that the others fill the gaps.
    std::vector<std::shared_ptr<sim::Drive>> unplaced;
    for (auto& drive : drives) {
        const sim::DrivePosition position = drive->Position();
        const Address address{position.adapter, position.target};
        if (position.hasAddress && drives_.count(address) == 0)
            drives_[address] = std::move(drive);
        else
            unplaced.push_back(std::move(drive));
    }
    int target = 0;
    for (auto& drive : unplaced) {
        while (target < kMaxPlaces - 1 && drives_.count({0, target}) != 0) ++target;
        if (drives_.count({0, target}) != 0) break;  // adapter 0 is full: the rest stay out
        drives_[{0, target}] = std::move(drive);
    }
}

SimulatedBus::~SimulatedBus() = default;

HoldOutcome SimulatedBus::Hold(int adapter, int target, int lun) {
    if (DriveAt(adapter, target, lun) == nullptr) return {};
    // The same lock serves every drive, so holding one drive refuses a hold on any other to
    // another process.
    const platform::ExclusiveHold hold = lock_.Take();
    HoldOutcome outcome;
    outcome.refused = hold.Refused;
    outcome.holderPid = hold.HolderPid;
    outcome.holderName = hold.HolderName;
    return outcome;
}

void SimulatedBus::Release(int /*adapter*/, int /*target*/, int /*lun*/) { lock_.LetGo(); }

int SimulatedBus::AdapterCount() const {
    // drives_ is ordered by address, so its last key has the highest adapter. Drives only on
    // adapter 2 give a count of 3, with adapters 0 and 1 holding no devices.
    return drives_.empty() ? 0 : drives_.rbegin()->first.first + 1;
}

bool SimulatedBus::Adapter(int adapter, AdapterInfo* info) const {
    if (adapter < 0 || adapter >= AdapterCount()) return false;
    // Never fewer than 8 targets. A drive at target 11 makes maxTargets 12.
    int targets = 8;
    for (const auto& [address, drive] : drives_)
        if (address.first == adapter) targets = std::max(targets, address.second + 1);
    info->identifier = "zvfirm-sim";
    info->maxTargets = static_cast<uint8_t>(targets);
    info->alignMask = 0;
    return true;
}

std::shared_ptr<sim::Drive> SimulatedBus::DriveAt(int adapter, int target, int lun) const {
    if (lun != 0) return nullptr;
    const auto found = drives_.find({adapter, target});
    return found == drives_.end() ? nullptr : found->second;
}

bool SimulatedBus::HasDevice(int adapter, int target, int lun) const {
    return DriveAt(adapter, target, lun) != nullptr;
}

bool SimulatedBus::DeviceType(int adapter, int target, int lun, uint8_t* type) const {
    const std::shared_ptr<sim::Drive> drive = DriveAt(adapter, target, lun);
    if (drive == nullptr) return false;
    // Asked the way a host learns it while scanning the bus: byte 0 of the INQUIRY data.
    const uint8_t inquiry[6] = {scsi::kOpInquiry, 0, 0, 0, 36, 0};
    uint8_t answer[36] = {};
    const sim::Response response =
        drive->Execute(inquiry, sizeof inquiry, sim::Direction::In, answer, sizeof answer);
    // A timeout, a vanished drive, a status other than good or no bytes all count as nothing
    // answering at that address.
    if (response.outcome != sim::Response::Outcome::Completed ||
        response.status != scsi::kStatusGood || response.transferred == 0)
        return false;
    constexpr uint8_t kNotConnected = 0x60;  // peripheral qualifier 3: no device here
    if ((answer[0] & 0xE0) == kNotConnected) return false;
    *type = answer[0] & 0x1F;
    return true;
}

namespace {

// A timeout sets only the host status, and a vanished drive only ENODEV. A completed command keeps
// its status and caps transferred at the buffer: 40 bytes for a 36-byte read report 36. Sense is
// copied only with CHECK CONDITION.
DeviceOutcome OutcomeOf(const sim::Response& response, uint32_t dataLength) {
    DeviceOutcome outcome;
    switch (response.outcome) {
    case sim::Response::Outcome::TimedOut:
        outcome.hostStatus = platform::linux_os::sg::kDidTimeOut;
        return outcome;
    case sim::Response::Outcome::Vanished: outcome.error = ENODEV; return outcome;
    case sim::Response::Outcome::Completed: break;
    }
    outcome.scsiStatus = response.status;
    outcome.transferred = std::min(response.transferred, dataLength);
    if (response.status == scsi::kStatusCheckCondition)
        outcome.sense.assign(std::begin(response.sense), std::end(response.sense));
    return outcome;
}

class SimulatedCommand final : public StartedCommand {
public:
    SimulatedCommand(sim::LateAnswer answer, DeviceOutcome outcome)
        : answer_(std::move(answer)), outcome_(std::move(outcome)) {}

    bool TryCollect(DeviceOutcome* outcome) override {
        // A positive delay means the answer is not due yet. Collect waits for it, although the
        // outcome was fixed when the command started.
        if (answer_.late.count() > 0) return false;
        *outcome = outcome_;
        return true;
    }
    DeviceOutcome Collect() override {
        answer_.Await();
        return outcome_;
    }

private:
    const sim::LateAnswer answer_;
    const DeviceOutcome outcome_;
};

}  // namespace

std::unique_ptr<StartedCommand> SimulatedBus::Start(int adapter, int target, int lun,
                                                    const uint8_t* cdb, uint8_t cdbLength,
                                                    DataDirection direction, uint8_t* data,
                                                    uint32_t length) {
    const std::shared_ptr<sim::Drive> drive = DriveAt(adapter, target, lun);
    if (drive == nullptr) {
        // An address without a drive gets ENODEV, as a vanished drive does.
        DeviceOutcome gone;
        gone.error = ENODEV;
        return std::make_unique<SimulatedCommand>(sim::LateAnswer{}, std::move(gone));
    }
    const sim::Direction simDirection = direction == DataDirection::In    ? sim::Direction::In
                                        : direction == DataDirection::Out ? sim::Direction::Out
                                                                          : sim::Direction::None;
    const uint32_t dataLength = direction == DataDirection::None ? 0 : length;
    sim::LateAnswer answer =
        drive->Start(cdb, cdbLength, simDirection, dataLength == 0 ? nullptr : data, dataLength);
    DeviceOutcome outcome = OutcomeOf(answer.response, dataLength);
    return std::make_unique<SimulatedCommand>(std::move(answer), std::move(outcome));
}

DeviceOutcome SimulatedBus::Execute(int adapter, int target, int lun, const uint8_t* cdb,
                                    uint8_t cdbLength, DataDirection direction, uint8_t* data,
                                    uint32_t length) {
    return Start(adapter, target, lun, cdb, cdbLength, direction, data, length)->Collect();
}

}  // namespace aspi
