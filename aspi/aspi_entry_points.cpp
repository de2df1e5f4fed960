// The functions the library exports: the two of the ASPI for Win32 interface and zvfirm's
// own (zvfirm_extensions.h); everything else in it stays hidden.
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>

#include "aspi/aspi_interface.h"
#include "aspi/aspi_manager.h"
#include "aspi/simulated_bus.h"
#include "aspi/sysfs_bus.h"
#include "aspi/zvfirm_extensions.h"
#include "sim/attached.h"

namespace {

// The library is loaded on its own, by the program or by any other host, so it chooses its
// bus itself, once: the simulated drives of the description that ZVFIRM_SIMULATE names
// (none when the file cannot be read), else the system's SCSI generic devices.
std::unique_ptr<aspi::Bus> MakeBus() {
    const char* simulated = std::getenv("ZVFIRM_SIMULATE");
    if (simulated != nullptr && *simulated != '\0')
        // The lock beside the description models the drives' exclusive hold between
        // processes, as the program's own simulated bus does.
        return std::make_unique<aspi::SimulatedBus>(sim::LoadAttachedDrives(simulated, std::cerr),
                                                    std::string(simulated) + ".lock");
    return std::make_unique<aspi::SysfsBus>("/sys", "/dev");
}

// Made on first use, when the bus is scanned, and never destroyed: requests still running
// on their threads when the program ends keep using it. The library is linked so that it
// stays mapped after dlclose, for the same reason.
aspi::Manager& TheManager() {
    static aspi::Manager* manager = new aspi::Manager(MakeBus());
    return *manager;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) uint32_t GetASPI32SupportInfo(void) {
    return TheManager().SupportInfo();
}

extern "C" __attribute__((visibility("default"))) uint32_t SendASPI32Command(void* srb) {
    return TheManager().Send(srb);
}

extern "C" __attribute__((visibility("default"))) uint32_t ZvAspiDeviceNode(uint8_t adapter,
                                                                            uint8_t target,
                                                                            uint8_t lun, char* node,
                                                                            uint32_t room) {
    return TheManager().DeviceNode(adapter, target, lun, node, room);
}

extern "C" __attribute__((visibility("default"))) uint32_t ZvAspiHoldDevice(uint8_t adapter,
                                                                            uint8_t target,
                                                                            uint8_t lun,
                                                                            ZvAspiHolder* holder) {
    return TheManager().HoldDevice(adapter, target, lun, holder);
}

extern "C" __attribute__((visibility("default"))) uint32_t ZvAspiReleaseDevice(uint8_t adapter,
                                                                               uint8_t target,
                                                                               uint8_t lun) {
    return TheManager().ReleaseDevice(adapter, target, lun);
}
