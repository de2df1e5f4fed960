// The texts the drive list shows for a drive, built from its INQUIRY data.
#pragma once

#include <cstdint>
#include <string>

#include "scsi/drive_entry.h"

// "(a,t) <identity> <revision>" for a drive found on an ASPI host adapter.
void FormatAspiDisplayText(DriveEntry& entry, const uint8_t* inquiry);
// "D:\ [<identity> <revision>]" for a drive found by its drive letter.
void FormatLetterDisplayText(DriveEntry& entry, const uint8_t* inquiry);

// The vendor (INQUIRY bytes 8-15) and product (16-31) that either display text shows,
// trailing blanks removed; what the text holds of them when a zero byte cut it short.
struct ShownIdentity {
    std::string Vendor;
    std::string Product;
};
ShownIdentity IdentityFromDisplayText(const DriveEntry& entry);
