/*
 * Tests two helpers that answer an inquiry command from a saved copy in a file. IsStandardInquiry
 * decides from a command block whether that copy may answer it, and ReadSavedInquiry copies the
 * file's bytes into a caller's buffer. The count copied is the smallest of the file's length, the
 * block's two-byte allocation length and the buffer's room, and no byte past it is touched. An
 * empty or missing file makes the read fail with -1.
 */
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/linux/saved_inquiry.h"
#include "tests/support/temp_folder.h"

namespace {

using platform::linux_os::IsStandardInquiry;
using platform::linux_os::ReadSavedInquiry;

struct CdbCase {
    const char* name;
    std::vector<uint8_t> cdb;
    bool standard;
};

const CdbCase kCdbCases[] = {
    {"standard six bytes", {0x12, 0, 0, 0, 36, 0}, true},
    {"standard in a twelve-byte block", {0x12, 0, 0, 0, 96, 0, 0, 0, 0, 0, 0, 0}, true},
    {"vital product data page", {0x12, 0x01, 0x80, 0, 36, 0}, false},
    {"command support data", {0x12, 0x02, 0x12, 0, 36, 0}, false},
    {"page code without EVPD", {0x12, 0, 0x83, 0, 36, 0}, false},
    {"test unit ready", {0x00, 0, 0, 0, 0, 0}, false},
    {"write buffer", {0x3B, 0x05, 0, 0, 0, 0, 0, 0x10, 0, 0}, false},
    {"block too short", {0x12, 0, 0, 0, 36}, false},
};

TEST(SavedInquiry, OnlyAStandardInquiryIsAnsweredFromTheCopy) {
    for (const CdbCase& c : kCdbCases) {
        SCOPED_TRACE(c.name);
        // The length is passed as a uint8_t, so each block here must stay under 256 bytes.
        EXPECT_EQ(IsStandardInquiry(c.cdb.data(), static_cast<uint8_t>(c.cdb.size())), c.standard);
    }
    // A null block is never standard, even with a length that would fit.
    EXPECT_FALSE(IsStandardInquiry(nullptr, 6));
}

// The kernel's copy: byte i is i + 1, so that each copied byte shows where it came from.
std::string SavedBytes(size_t length) {
    std::string bytes(length, '\0');
    for (size_t i = 0; i < length; ++i) bytes[i] = static_cast<char>(i + 1);
    return bytes;
}

struct ReadCase {
    const char* name;
    size_t saved;           // bytes in the kernel's copy
    // Read big-endian: {1, 0} is 256.
    uint8_t allocation[2];  // CDB bytes 3 and 4
    uint32_t room;          // the caller's buffer length
    long copied;
};

// Each case copies the smallest of saved, allocation and room: {1, 0} gives 256, so 96 saved with
// 300 of room copies 96, and {0, 96} with 40 of room copies 40.
const ReadCase kReadCases[] = {
    {"the allocation length limits", 96, {0, 36}, 96, 36},
    {"the caller's buffer limits", 96, {0, 96}, 40, 40},
    {"a shorter copy is given whole", 36, {0, 96}, 96, 36},
    {"a zero allocation length moves nothing", 96, {0, 0}, 96, 0},
    {"byte 3 counts as the high byte", 96, {1, 0}, 300, 96},
};

TEST(SavedInquiry, CopiesNoMoreThanTheCopyTheCommandAndTheBufferAllow) {
    test_support::TempFolder folder("zv_saved_inquiry");
    ASSERT_FALSE(folder.Path().empty());
    for (const ReadCase& c : kReadCases) {
        SCOPED_TRACE(c.name);
        const std::string saved = SavedBytes(c.saved);
        const std::string file = folder.Write("device/inquiry", saved).string();
        const uint8_t cdb[6] = {0x12, 0, 0, c.allocation[0], c.allocation[1], 0};
        // Eight extra 0xEE bytes past the room show any write beyond the buffer's length.
        std::vector<uint8_t> data(c.room + 8, 0xEE);
        ASSERT_EQ(ReadSavedInquiry(file, cdb, data.data(), c.room), c.copied);
        for (size_t i = 0; i < data.size(); ++i) {
            const uint8_t expected =
                i < static_cast<size_t>(c.copied) ? static_cast<uint8_t>(saved[i]) : 0xEE;
            ASSERT_EQ(data[i], expected) << "byte " << i;
        }
    }
}

TEST(SavedInquiry, NoCopyToReadIsAFailure) {
    test_support::TempFolder folder("zv_saved_inquiry");
    ASSERT_FALSE(folder.Path().empty());
    const std::string empty = folder.Write("empty/inquiry", "").string();
    const uint8_t cdb[6] = {0x12, 0, 0, 0, 36, 0};
    // Both an empty file and a path that does not exist must give -1, not 0.
    for (const std::string& file : {empty, (folder.Path() / "missing" / "inquiry").string()}) {
        SCOPED_TRACE(file);
        uint8_t data[36] = {};
        EXPECT_EQ(ReadSavedInquiry(file, cdb, data, sizeof data), -1);
    }
}

}  // namespace
