// Entry points of zvfirm's own ASPI manager beyond the ASPI for Win32 interface: they tell
// the program which kernel device an address is and let the program hold that device for
// itself during an update. A foreign manager lacks them; the program then looks them up,
// finds nothing, and goes on without the checks they serve.
#pragma once

#include <cstdint>

extern "C" {

// The program that holds a device another process asked for.
struct ZvAspiHolder {
    int32_t Pid;    // its process id; 0 when /proc does not show it
    char Name[32];  // its command name, zero-terminated; empty when unknown
};

// Copies the SCSI generic node of the device at (adapter, target, lun) into `node` (room for
// `room` bytes, zero-terminated): "/dev/sg3", or "" for a device without one (a simulated
// drive). SS_COMP, SS_NO_DEVICE when nothing is there, SS_BUFFER_TO_BIG when it does not fit.
typedef uint32_t (*ZvAspiDeviceNodeFn)(uint8_t adapter, uint8_t target, uint8_t lun, char* node,
                                       uint32_t room);
// Holds the device for this process alone, until ZvAspiReleaseDevice or the process ends:
// no other process that asks for it alone (the SCSI generic driver's exclusive open) can
// open it, while this manager's own requests go on through the held node. SS_COMP when it
// is held (or the bus has no such hold), SS_ASPI_IS_BUSY when another process holds it
// (`holder` filled), SS_NO_DEVICE when nothing is there. Call it while no request of this
// process runs on the device.
typedef uint32_t (*ZvAspiHoldDeviceFn)(uint8_t adapter, uint8_t target, uint8_t lun,
                                       ZvAspiHolder* holder);
// Lets a held device go; SS_COMP, also when it was not held.
typedef uint32_t (*ZvAspiReleaseDeviceFn)(uint8_t adapter, uint8_t target, uint8_t lun);

}  // extern "C"

// Their names in the library.
constexpr char kZvAspiDeviceNodeName[] = "ZvAspiDeviceNode";
constexpr char kZvAspiHoldDeviceName[] = "ZvAspiHoldDevice";
constexpr char kZvAspiReleaseDeviceName[] = "ZvAspiReleaseDevice";
