#include "drive/identify_candidate.h"

#include <cstring>

#include "config/update_config.h"
#include "drive/commands.h"
#include "drive/identity_match.h"
#include "platform/scsi_codes.h"
#include "scsi/drive_inquiry.h"

namespace {

constexpr uint32_t kInquiryLength = kDriveInquiryLength;
constexpr size_t kAtapiVersionByte = 3;

// One INQUIRY, and a second attempt when the first fails.
bool InquiryWithRetry(const DriveEntry& entry, uint8_t* buffer) {
    if (Inquiry(entry, buffer, kInquiryLength) == kScsiOk) return true;
    return Inquiry(entry, buffer, kInquiryLength) == kScsiOk;
}

// The configured list, zero-terminated even if the field is full.
void CopyPatterns(char (&list)[sizeof(Config.InquiryPatterns) + 1]) {
    std::memcpy(list, Config.InquiryPatterns, sizeof(Config.InquiryPatterns));
    list[sizeof(Config.InquiryPatterns)] = '\0';
}

}  // namespace

// A drive that fails every read leaves both buffers zero, which agree; discovery then
// rejects it as no CD/DVD device.
bool ReadAgreeingInquiry(const DriveEntry& entry, uint8_t* a) {
    uint8_t b[kInquiryBufferSize];
    for (int round = 0; round < kInquiryAgreementRounds; ++round) {
        std::memset(a, 0, kInquiryBufferSize);
        std::memset(b, 0, kInquiryBufferSize);
        if (InquiryWithRetry(entry, a)) {
            InquiryWithRetry(entry, b);
        }
        if (std::memcmp(a, b, kInquiryBufferSize) == 0) return true;
    }
    return false;
}

bool IdentifyCandidate(DriveEntry& entry, DisplayFormatter formatDisplayText,
                       DriveInquiryAnswer* answer) {
    // Lets a drive report a pending unit attention before it is asked who it is.
    for (int i = 0; i < 3; ++i) TestUnitReady(entry);

    uint8_t inquiry[kInquiryBufferSize];
    if (!ReadAgreeingInquiry(entry, inquiry)) return false;

    char patterns[sizeof(Config.InquiryPatterns) + 1];
    CopyPatterns(patterns);
    // The whole byte: a non-zero peripheral qualifier means no device is connected there.
    if (inquiry[0] != scsi::kDeviceTypeCdrom || inquiry[scsi::kInquiryVendorOffset] == 0 ||
        !MatchIdentity(inquiry + scsi::kInquiryVendorOffset, patterns)) {
        return false;
    }

    formatDisplayText(entry, inquiry);
    std::memcpy(entry.Revision, inquiry + scsi::kInquiryRevisionOffset, sizeof(entry.Revision));
    entry.Atapi = (inquiry[kAtapiVersionByte] & 0xF0) != 0 ? 1 : 0;
    std::memcpy(answer->Bytes, inquiry, sizeof answer->Bytes);
    return true;
}
