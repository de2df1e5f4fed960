// How an optical drive is attached to the computer, and the device nodes that reach it.
#pragma once

#include <string>

namespace platform {

enum class DriveConnection {
    Unknown,    // the bus could not tell
    SataAta,    // libata: SATA, or parallel ATA behind a libata driver
    ScsiSas,    // a SCSI or SAS host adapter
    Virtio,     // virtio-scsi in a virtual machine
    UsbBridge,  // a USB mass-storage bridge (usb-storage or uas)
    Simulated,  // a simulated drive: no hardware at all
};

struct DriveAttachment {
    DriveConnection Connection = DriveConnection::Unknown;
    std::string BlockNode;    // "/dev/sr0"; empty when there is none
    std::string GenericNode;  // "/dev/sg1"; empty when the sg driver provides none
};

}  // namespace platform
