#include "platform/linux/saved_inquiry.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>

#include "platform/scsi_codes.h"

namespace platform::linux_os {

namespace {

constexpr uint8_t kEnableVitalData = 0x01;     // EVPD, byte 1
constexpr uint8_t kCommandSupportData = 0x02;  // CmdDt of older drives, byte 1
constexpr size_t kLargestAnswer = 255;         // an INQUIRY answer's length byte is one byte

}  // namespace

bool IsStandardInquiry(const uint8_t* cdb, uint8_t cdbLength) {
    if (cdb == nullptr || cdbLength < 6 || cdb[0] != scsi::kOpInquiry) return false;
    return (cdb[1] & (kEnableVitalData | kCommandSupportData)) == 0 && cdb[2] == 0;
}

long ReadSavedInquiry(const std::string& file, const uint8_t* cdb, uint8_t* data, uint32_t length) {
    // Bytes 3 and 4: the allocation length (byte 3 is zero on drives that read byte 4 alone).
    const uint32_t allocation = (static_cast<uint32_t>(cdb[3]) << 8) | cdb[4];
    const int descriptor = open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) return -1;
    uint8_t saved[kLargestAnswer + 5];
    const ssize_t read = pread(descriptor, saved, sizeof saved, 0);
    close(descriptor);
    if (read <= 0) return -1;
    const size_t copied = std::min<size_t>({static_cast<size_t>(read), length, allocation});
    std::copy(saved, saved + copied, data);
    return static_cast<long>(copied);
}

}  // namespace platform::linux_os
