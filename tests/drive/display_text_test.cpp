// The identity the history records is read back from the display text discovery built: both
// forms, and a text that a zero byte in the identity cut short.
#include "drive/display_text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

struct IdentityCase {
    const char* name;
    bool lettered;        // found by a drive letter (else on an ASPI adapter)
    std::string inquiry;  // bytes 8 to 35
    const char* vendor;
    const char* product;
};

// clang-format off
const IdentityCase kCases[] = {
    {"lettered", true, "ZORVANT DVDR   ZV-314K  1.00", "ZORVANT", "DVDR   ZV-314K"},
    {"aspi", false, "ZORVANT DVDR   ZV-314K  1.00", "ZORVANT", "DVDR   ZV-314K"},
    {"blanks inside stay", true, "AB  CD  (X) Y           1.0 ", "AB  CD", "(X) Y"},
    {"aspi with \") \" in the product", false, "ZORVANT A) B            2.00", "ZORVANT", "A) B"},
    {"a zero byte in the product", true, std::string("ZORVANT DVDR\0\0\0\0\0\0\0\0\0\0\0\0""1.00", 28),
     "ZORVANT", "DVDR"},
    {"a zero byte in the vendor", false, std::string("ZOR\0\0\0\0\0DVDR   ZV-314K  1.00", 28), "ZOR", ""},
};
// clang-format on

TEST(DisplayTextTest, TheIdentityComesBackFromEitherForm) {
    for (const IdentityCase& c : kCases) {
        SCOPED_TRACE(c.name);
        DriveEntry entry{};
        entry.HaId = 1;
        entry.Target = 12;
        if (c.lettered) entry.DriveLetter[0] = 'E';
        uint8_t inquiry[40] = {0x05};
        std::memcpy(inquiry + 8, c.inquiry.data(), 28);
        if (c.lettered)
            FormatLetterDisplayText(entry, inquiry);
        else
            FormatAspiDisplayText(entry, inquiry);
        const ShownIdentity identity = IdentityFromDisplayText(entry);
        EXPECT_EQ(identity.Vendor, c.vendor) << entry.DisplayText;
        EXPECT_EQ(identity.Product, c.product) << entry.DisplayText;
    }
}

}  // namespace
