/*
 * Sends firmware images to a simulated drive by WRITE BUFFER and checks how the drive handles
 * them. It covers when the programming time lets the new revision appear, which images the final
 * chunk accepts or refuses and with which sense, and how long accepted chunks wait on the drive's
 * clock. Each drive is built from kDrive plus extra description lines. Answers are compared as
 * GOOD or as sense in KK/AA/QQ form. Time moves only through AdvanceClock or a TimeSource handed
 * to the drive.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "tests/sim/sim_test_helpers.h"

namespace {

using namespace simtest;
using namespace std::chrono_literals;
using sim::Direction;

// The identity each drive starts from: the product its images must match when identity checks are
// on, and revision 1.00.
constexpr char kDrive[] = "product = \"DVDR   ZV-314K\"\nrevision = 1.00\n";

// flash_ms 600000 is 600 s. All four 0x8000-byte chunks are accepted, and the drive stays in
// programming until the clock has advanced the full 600 s in two steps of 300.
TEST(FlashTest, NewRevisionAppearsWhenTheProgrammingTimeHasPassed) {
    auto drive = MakeDrive(std::string(kDrive) + "flash_ms = 600000\nmedium = loaded\n");
    const Bytes image = MakeImage(0x20000, "DVDR   ZV-314K  ", "1.02");
    EXPECT_EQ(SendImage(*drive, image, 0x8000),
              (std::vector<std::string>{"GOOD", "GOOD", "GOOD", "GOOD"}));

    // Programming: not ready, still the old firmware, nothing else accepted.
    EXPECT_EQ(TestUnitReady(*drive), "02/04/07");
    EXPECT_EQ(InquiryRevision(*drive), "1.00");
    Bytes board(16);
    EXPECT_EQ(Summary(Send(*drive, ReadBoardCdb(0xF8048, 16), Direction::In, board.data(), 16)),
              "02/04/07");
    // Halfway through, the drive is still not ready and the flash is not yet counted.
    drive->AdvanceClock(300s);
    EXPECT_EQ(TestUnitReady(*drive), "02/04/07");
    EXPECT_EQ(drive->FlashCount(), 0u);

    drive->AdvanceClock(300s);
    // Only when the advanced time reaches flash_ms does the drive become ready, showing the new
    // revision in INQUIRY and in Revision alike.
    EXPECT_EQ(TestUnitReady(*drive), "GOOD");
    EXPECT_EQ(InquiryRevision(*drive), "1.02");
    EXPECT_EQ(drive->Revision(), "1.02");
    EXPECT_EQ(drive->FlashCount(), 1u);
}

// With flash_ms 0 the flash ends at once, so a second image, sent in two chunks of 0x10000, is
// accepted straight after and counts as a second flash.
TEST(FlashTest, ASecondDownloadAfterTheFlashProgramsAgain) {
    auto drive = MakeDrive(std::string(kDrive) + "flash_ms = 0\n");
    EXPECT_EQ(SendImage(*drive, MakeImage(0x20000, "DVDR   ZV-314K", "1.02"), 0x8000).back(),
              "GOOD");
    EXPECT_EQ(InquiryRevision(*drive), "1.02");
    EXPECT_EQ(SendImage(*drive, MakeImage(0x20000, "DVDR   ZV-314K", "1.03"), 0x10000).back(),
              "GOOD");
    EXPECT_EQ(InquiryRevision(*drive), "1.03");
    EXPECT_EQ(drive->FlashCount(), 2u);
}

// One image transfer and the answer the final chunk must give.
struct ImageCase {
    const char* name;
    const char* drive;  // description lines besides kDrive
    uint32_t size;
    const char* product;   // of the identity block
    uint32_t blockOffset;  // where the block goes; UINT32_MAX: no block
    int skipChunk;         // chunk left out of the transfer, -1 for none
    const char* answer;    // of the final chunk
    const char* revision;  // afterwards
};

class ImageCheckTest : public testing::TestWithParam<ImageCase> {};

TEST_P(ImageCheckTest, FinalChunkChecksTheReceivedImage) {
    const ImageCase& c = GetParam();
    auto drive = MakeDrive(std::string(kDrive) + "flash_ms = 0\n" + c.drive);
    // Without an identity block the image is filler bytes of 0x11.
    Bytes image = c.blockOffset == UINT32_MAX ? Bytes(c.size, 0x11)
                                              : MakeImage(c.size, c.product, "1.02", c.blockOffset);
    // A fixed chunk of 0x4000 makes a 0x20000 image 32 chunks and a 0x8000 image 2.
    constexpr uint32_t kChunk = 0x4000;
    const uint32_t count = c.size / kChunk;
    std::string last;
    for (uint32_t k = 0; k < count; ++k) {
        if (static_cast<int>(k) == c.skipChunk) {
            continue;
        }
        // Chunk k goes at offset k times the chunk size. The last is sent with mode 5 and the rest
        // with 4, so a skipped chunk leaves a hole for the final check to find.
        last = Summary(Send(*drive, WriteBufferCdb(k + 1 == count ? 5 : 4, 0, k * kChunk, kChunk),
                            Direction::Out, image.data() + k * kChunk, kChunk));
    }
    EXPECT_EQ(last, c.answer);
    EXPECT_EQ(drive->Revision(), c.revision);
    // Whether the image was accepted or refused, TEST UNIT READY ends with 02/3A/01, not the
    // 02/04/07 seen while programming.
    EXPECT_EQ(TestUnitReady(*drive), "02/3A/01");  // never left programming
}

// 09/88/00 answers an incomplete transfer or one whose size differs from image_size. 09/87/00
// answers an image whose identity block is missing or names another product. With check_identity =
// no any image is taken, and one without a block is flashed but leaves the revision at 1.00.
INSTANTIATE_TEST_SUITE_P(
    Table, ImageCheckTest,
    testing::Values(
        ImageCase{"Accepted", "", 0x20000, "DVDR   ZV-314K", 0x10000, -1, "GOOD", "1.02"},
        ImageCase{"BlockAtZeroInSmallImage", "", 0x8000, "DVDR   ZV-314K", 0, -1, "GOOD", "1.02"},
        ImageCase{"MissingChunk", "", 0x20000, "DVDR   ZV-314K", 0x10000, 2, "09/88/00", "1.00"},
        ImageCase{"MissingFirstChunk", "", 0x20000, "DVDR   ZV-314K", 0x10000, 0, "09/88/00",
                  "1.00"},
        ImageCase{"WrongSize", "image_size = 0x40000", 0x20000, "DVDR   ZV-314K", 0x10000, -1,
                  "09/88/00", "1.00"},
        ImageCase{"AnnouncedSize", "image_size = 0x20000", 0x20000, "DVDR   ZV-314K", 0x10000, -1,
                  "GOOD", "1.02"},
        ImageCase{"ForeignProduct", "", 0x20000, "CDRW   ZV-52", 0x10000, -1, "09/87/00", "1.00"},
        ImageCase{"NoIdentityBlock", "", 0x20000, "", UINT32_MAX, -1, "09/87/00", "1.00"},
        ImageCase{"BlockAtZeroInLargeImageIsFound", "", 0x20000, "DVDR   ZV-314K", 0, -1, "GOOD",
                  "1.02"},
        ImageCase{"ForeignAcceptedWithoutCheck", "check_identity = no", 0x20000, "CDRW   ZV-52",
                  0x10000, -1, "GOOD", "1.02"},
        ImageCase{"NoBlockWithoutCheckKeepsRevision", "check_identity = no", 0x20000, "",
                  UINT32_MAX, -1, "GOOD", "1.00"}),
    [](const testing::TestParamInfo<ImageCase>& param) { return param.param.name; });

// A 28-byte image holding only a block with revision 0.99 is copied over the start of the full
// image, so both offsets carry a block. The revision taken is the one at 0x10000.
TEST(FlashTest, BlockAt0x10000WinsOverBlockAtZero) {
    auto drive = MakeDrive(std::string(kDrive) + "flash_ms = 0\n");
    Bytes image = MakeImage(0x20000, "DVDR   ZV-314K", "1.02", 0x10000);
    const Bytes other = MakeImage(28, "DVDR   ZV-314K", "0.99", 0);
    std::copy(other.begin(), other.end(), image.begin());
    EXPECT_EQ(SendImage(*drive, image, 0x8000).back(), "GOOD");
    EXPECT_EQ(drive->Revision(), "1.02");
}

// A clock of the test's own that notes each late answer.
class RecordingTime final : public sim::TimeSource {
public:
    std::chrono::milliseconds Now() override { return now; }
    // Moves the clock forward by the whole duration and records it, so the test sees each wait the
    // drive asks for without waiting.
    void Pass(std::chrono::milliseconds duration) override {
        now += duration;
        passed.push_back(duration.count());
    }
    std::chrono::milliseconds now{0};
    std::vector<long> passed;
};

// The description lines, the product of the image, the four chunk answers and the waits expected.
struct LateAnswerCase {
    const char* name;
    const char* drive;  // description lines besides kDrive
    const char* product;
    std::vector<std::string> answers;  // of the four chunks
    std::vector<long> passed;          // milliseconds, one entry per late answer
};

class LateAnswerTest : public testing::TestWithParam<LateAnswerCase> {};

TEST_P(LateAnswerTest, AcceptedChunksAnswerAfterTheirTimeOnTheDrivesClock) {
    const LateAnswerCase& c = GetParam();
    auto drive = MakeDrive(std::string(kDrive) + "flash_ms = 0\n" + c.drive);
    auto time = std::make_shared<RecordingTime>();
    drive->UseTimeSource(time);
    // A 0x20000 image in 0x8000 chunks gives four answers. passed holds only the waits the drive
    // asked for.
    EXPECT_EQ(SendImage(*drive, MakeImage(0x20000, c.product, "1.02"), 0x8000), c.answers);
    EXPECT_EQ(time->passed, c.passed);
    drive->UseTimeSource(nullptr);
}

// A chunk waits chunk_delay_ms and the final chunk final_chunk_delay_ms, each only when set, and a
// refused final chunk answers without waiting. In the last case the fault on chunk 1 hits the
// second chunk, which does not wait. The final chunk then fails with 09/88/00 because that chunk
// is missing, so only two waits of 250 remain.
INSTANTIATE_TEST_SUITE_P(
    Table, LateAnswerTest,
    testing::Values(LateAnswerCase{"EveryChunk",
                                   "chunk_delay_ms = 250\nfinal_chunk_delay_ms = 700",
                                   "DVDR   ZV-314K",
                                   {"GOOD", "GOOD", "GOOD", "GOOD"},
                                   {250, 250, 250, 700}},
                    LateAnswerCase{"OnlyTheFinalChunk",
                                   "final_chunk_delay_ms = 700",
                                   "DVDR   ZV-314K",
                                   {"GOOD", "GOOD", "GOOD", "GOOD"},
                                   {700}},
                    LateAnswerCase{"OnlyTheOtherChunks",
                                   "chunk_delay_ms = 250",
                                   "DVDR   ZV-314K",
                                   {"GOOD", "GOOD", "GOOD", "GOOD"},
                                   {250, 250, 250}},
                    LateAnswerCase{"RefusedFinalChunkAnswersAtOnce",
                                   "chunk_delay_ms = 250\nfinal_chunk_delay_ms = 700",
                                   "CDRW   ZV-52",
                                   {"GOOD", "GOOD", "GOOD", "09/87/00"},
                                   {250, 250, 250}},
                    LateAnswerCase{"ChunkHitByAFaultAnswersAtOnce",
                                   "chunk_delay_ms = 250\nfault = chunk 1 : sense 09/88/00",
                                   "DVDR   ZV-314K",
                                   {"GOOD", "09/88/00", "GOOD", "09/88/00"},
                                   {250, 250}}),
    [](const testing::TestParamInfo<LateAnswerCase>& param) { return param.param.name; });

// A final chunk of zero length with no data is refused like an incomplete image.
TEST(FlashTest, EmptyFinalChunkIsRefused) {
    auto drive = MakeDrive(std::string(kDrive) + "flash_ms = 0\n");
    EXPECT_EQ(Summary(Send(*drive, WriteBufferCdb(5, 0, 0, 0), Direction::Out, nullptr, 0)),
              "09/88/00");
}

}  // namespace
