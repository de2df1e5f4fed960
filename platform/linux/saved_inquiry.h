// The kernel keeps the INQUIRY data each SCSI device gave when it was found, readable in
// sysfs as the device folder's "inquiry". While another process holds a drive's generic
// node exclusively, no command of ours can reach the drive; its saved INQUIRY data still
// says who it is, so that discovery keeps the drive in its place in the list and the
// hold check, not a failed open, tells the user that another program has it.
#pragma once

#include <cstdint>
#include <string>

namespace platform::linux_os {

// True for a standard INQUIRY (no vital product data page, no command support data), the
// one command the saved copy can answer.
bool IsStandardInquiry(const uint8_t* cdb, uint8_t cdbLength);

// Copies the saved INQUIRY data in `file` into `data`: no more than `length` bytes and the
// allocation length of `cdb`. The number of bytes copied, or -1 when the file cannot be read
// or holds nothing.
long ReadSavedInquiry(const std::string& file, const uint8_t* cdb, uint8_t* data, uint32_t length);

}  // namespace platform::linux_os
