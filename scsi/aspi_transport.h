// The ASPI transport: loading the ASPI manager library and the requests sent through it.
// AspiExecute, this transport's form of ExecScsiCommand, is declared in aspi_execute.h.
#pragma once

#include <cstdint>
#include <string>

#include "aspi/aspi_interface.h"
#include "scsi/drive_entry.h"

// 1 when the ASPI manager library was loaded, 0 when it cannot be (also when it lacks one
// of its entry points).
int AspiOpen();
void AspiClose();
// 0 when ASPI is not usable; otherwise the number of host adapters plus one.
uint32_t AspiAdapterCount();
// Asks host adapter `adapter`; *answer names the answer record in either case.
// 0 when the request ended with SS_COMP, else 1.
int AspiHostAdapterInquiry(uint8_t adapter, SRB_HAInquiry** answer);
// The peripheral device type of the entry's target, stored whatever the status.
// 0 when the request ended with SS_COMP, else 1.
int AspiGetDeviceType(const DriveEntry& entry, uint8_t* deviceType);

// What asking the manager for a drive alone came to.
struct AspiHold {
    bool Refused = false;    // another process holds it
    int HolderPid = 0;       // that process, where /proc shows it; 0 when unknown
    std::string HolderName;  // its command name; empty when unknown
};

// zvfirm's own manager tells which kernel device an address is and holds it: the manager
// opens the device's node for its requests itself, so it must be the one that opens it
// exclusively. A foreign manager cannot: nothing is known, nothing held, nothing refused.
//
// True with the entry's SCSI generic node ("/dev/sg3"; "" for a drive without one, a
// simulated drive) when the manager can tell it.
bool AspiDeviceNode(const DriveEntry& entry, std::string* node);
// Holds the entry's drive for this process alone until AspiReleaseDevice.
AspiHold AspiHoldDevice(const DriveEntry& entry);
void AspiReleaseDevice(const DriveEntry& entry);
