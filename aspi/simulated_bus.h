// The simulated drives as an ASPI bus, each at LUN 0: a drive whose description gives it an
// adapter and target (`position = (1,2)`) is there, the others take the free targets of
// host adapter 0 in the order of the description file. The adapters are numbered from 0 up
// to the highest one a drive is on, with no gap; an adapter has at least 8 targets.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "aspi/aspi_bus.h"
#include "sim/description_lock.h"
#include "sim/sim_drive.h"

namespace aspi {

class SimulatedBus final : public Bus {
public:
    // `lockPath`: the file whose lock stands for the drives' exclusive hold across processes
    // (sim/README.md, "Exclusive hold"); empty: holds are not modelled and never refused.
    explicit SimulatedBus(std::vector<std::shared_ptr<sim::Drive>> drives,
                          std::string lockPath = {});
    ~SimulatedBus() override;

    int AdapterCount() const override;
    bool Adapter(int adapter, AdapterInfo* info) const override;
    bool DeviceType(int adapter, int target, int lun, uint8_t* type) const override;
    bool HasDevice(int adapter, int target, int lun) const override;
    DeviceOutcome Execute(int adapter, int target, int lun, const uint8_t* cdb, uint8_t cdbLength,
                          DataDirection direction, uint8_t* data, uint32_t length) override;
    // The drive carries the command out at once; its answer is there at once too unless the
    // drive answers late, and then collecting it waits that long.
    std::unique_ptr<StartedCommand> Start(int adapter, int target, int lun, const uint8_t* cdb,
                                          uint8_t cdbLength, DataDirection direction, uint8_t* data,
                                          uint32_t length) override;
    bool StartTakesOutgoingData() const override { return true; }
    // A simulated drive has no kernel node (DeviceNode stays empty). One lock on the lock
    // file stands for all the drives: a second process that asks for any of them is refused.
    HoldOutcome Hold(int adapter, int target, int lun) override;
    void Release(int adapter, int target, int lun) override;

private:
    std::shared_ptr<sim::Drive> DriveAt(int adapter, int target, int lun) const;

    using Address = std::pair<int, int>;  // host adapter, target
    std::map<Address, std::shared_ptr<sim::Drive>> drives_;
    sim::DescriptionLock lock_;  // the drives' exclusive hold across processes
};

}  // namespace aspi
