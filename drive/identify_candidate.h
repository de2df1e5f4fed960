// Deciding whether the drive in a working entry is one this package can update.
#pragma once

#include <cstddef>
#include <cstdint>

#include "scsi/drive_entry.h"
#include "scsi/drive_inquiry.h"

// Formats the entry's display text from its INQUIRY data (40 bytes).
using DisplayFormatter = void (*)(DriveEntry& entry, const uint8_t* inquiry);

// Wakes the drive, reads its INQUIRY data until two reads agree, and accepts it when it is a
// CD/DVD device whose identity matches the configured list. On acceptance fills the
// entry's display text, revision and ATAPI flag, keeps the INQUIRY data in *answer, and
// returns true.
bool IdentifyCandidate(DriveEntry& entry, DisplayFormatter formatDisplayText,
                       DriveInquiryAnswer* answer);

// Reads the drive's INQUIRY data (36 bytes into `inquiry`, the rest of its 40 bytes zero)
// until two consecutive reads agree; false when they never do. A drive that fails every
// read gives all zero bytes, and true.
constexpr size_t kInquiryBufferSize = 40;
bool ReadAgreeingInquiry(const DriveEntry& entry, uint8_t* inquiry);

// Rounds of paired INQUIRY reads before a drive whose answers never agree is given up.
constexpr int kInquiryAgreementRounds = 10;
