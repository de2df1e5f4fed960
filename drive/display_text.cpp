#include "drive/display_text.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>

#include "platform/scsi_codes.h"

namespace {

// INQUIRY positions of the shown identity (vendor and product).
constexpr size_t kIdentityOffset = 8;
constexpr size_t kIdentityLength = 24;

// The INQUIRY fields are padded with blanks, not zero-terminated: take at most
// `length` bytes and stop early at a zero byte.
void AppendField(std::string& text, const uint8_t* field, size_t length) {
    for (size_t i = 0; i < length && field[i] != 0; ++i) {
        text.push_back(static_cast<char>(field[i]));
    }
}

void AppendIdentityAndRevision(std::string& text, const uint8_t* inquiry) {
    AppendField(text, inquiry + kIdentityOffset, kIdentityLength);
    text.push_back(' ');
    AppendField(text, inquiry + scsi::kInquiryRevisionOffset, scsi::kInquiryRevisionLength);
}

void Store(DriveEntry& entry, const std::string& text) {
    const size_t length = std::min(text.size(), sizeof(entry.DisplayText) - 1);
    text.copy(entry.DisplayText, length);
    entry.DisplayText[length] = '\0';
}

}  // namespace

void FormatAspiDisplayText(DriveEntry& entry, const uint8_t* inquiry) {
    std::string text = "(" + std::to_string(entry.HaId) + "," + std::to_string(entry.Target) + ") ";
    AppendIdentityAndRevision(text, inquiry);
    Store(entry, text);
}

void FormatLetterDisplayText(DriveEntry& entry, const uint8_t* inquiry) {
    std::string text;
    AppendField(text, reinterpret_cast<const uint8_t*>(entry.DriveLetter),
                sizeof(entry.DriveLetter));
    text += ":\\ [";
    AppendIdentityAndRevision(text, inquiry);
    text.push_back(']');
    Store(entry, text);
}

namespace {

std::string WithoutTrailingBlanks(std::string text) {
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

}  // namespace

ShownIdentity IdentityFromDisplayText(const DriveEntry& entry) {
    const std::string text(entry.DisplayText, strnlen(entry.DisplayText, sizeof entry.DisplayText));
    // Where AppendIdentityAndRevision began: after "D:\ [" or after "(a,t) ".
    size_t start = 0;
    if (entry.DriveLetter[0] != '\0') {
        start = text.find(":\\ [");
        start = start == std::string::npos ? text.size() : start + 4;
    } else {
        start = text.find(") ");
        start = start == std::string::npos ? text.size() : start + 2;
    }
    std::string identity = text.substr(start, kIdentityLength);
    // Cut short by a zero byte: the blank before the revision ends it.
    if (text.size() - start < kIdentityLength + 1)
        identity = text.substr(start, std::max<size_t>(text.rfind(' '), start) - start);
    ShownIdentity shown;
    shown.Vendor = WithoutTrailingBlanks(identity.substr(0, std::min<size_t>(8, identity.size())));
    if (identity.size() > 8) shown.Product = WithoutTrailingBlanks(identity.substr(8));
    return shown;
}
