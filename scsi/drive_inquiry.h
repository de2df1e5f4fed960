// What each drive of the drive table answered to INQUIRY when discovery accepted it: the
// drive's identity as the program saw it, kept for the records of a run (a support log
// names the drive without sending it another command).
#pragma once

#include <cstdint>

#include "scsi/drive_entry.h"

// The standard INQUIRY data discovery reads: peripheral type, version byte 3, vendor
// (bytes 8..15), product (16..31), revision (32..35).
constexpr uint32_t kDriveInquiryLength = 36;

struct DriveInquiryAnswer {
    uint8_t Bytes[kDriveInquiryLength];
};

// Indexed like DriveTable, and with its threading contract: start-up clears it and
// discovery fills it, on the GUI thread before any dialog or worker exists; afterwards it
// is only read, on any thread. Entries past DriveCount are left as they are.
extern DriveInquiryAnswer DriveInquiry[kDriveTableSize];
