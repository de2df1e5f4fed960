// Where the chunks of an update are sent from, through both real transports: straight from
// the image when the image meets the adapter's alignment (as the program allocates it), from
// a copy otherwise, and the drive gets the same bytes either way.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "config/update_config.h"
#include "scsi/drive_entry.h"
#include "tests/update/update_rig.h"
#include "update/update_worker.h"

namespace update_test {
namespace {

constexpr uint32_t kChunk = 8192;
constexpr uint32_t kChunks = 4;
// What the adapter asks for in these tests: words, as the simulated drive bus reports.
constexpr uint32_t kWordMask = 3;

struct ChunkCase {
    const char* name;
    Transport transport;
    uint32_t shift;  // bytes between the start of the image's allocation and the image
    bool fromTheImage;
};

class ChunkBufferTest : public testing::TestWithParam<ChunkCase> {};

TEST_P(ChunkBufferTest, ChunksLeaveFromTheImageOnlyWhenItIsAligned) {
    const ChunkCase c = GetParam();
    UpdateRig rig(c.transport, DefaultDrive());
    // The ASPI manager over the simulated bus asks for no alignment; an adapter that asks
    // for words makes the copy show.
    DriveTable[0].AlignMask = kWordMask;
    const std::vector<uint8_t> image = MakeImage(kChunks * kChunk, "2.00");
    rig.UseImage(image, c.shift);
    Config.BufferSize = kChunk;
    Config.WaitSeconds = 15;
    const uint8_t* const start = Config.Image;

    ASSERT_TRUE(StartUpdateWorker());
    JoinUpdateWorker();

    ASSERT_EQ(rig.Outgoing().size(), kChunks);
    for (uint32_t k = 0; k < kChunks; ++k) {
        SCOPED_TRACE("chunk " + std::to_string(k));
        const UpdateRig::OutgoingData& sent = rig.Outgoing()[k];
        ASSERT_EQ(sent.offset, k * kChunk);
        ASSERT_EQ(sent.length, kChunk);
        const auto* address = static_cast<const uint8_t*>(sent.address);
        if (c.fromTheImage) {
            EXPECT_EQ(address, start + sent.offset) << "an aligned chunk is sent without a copy";
        } else {
            EXPECT_TRUE(address < start || address >= start + image.size())
                << "an unaligned chunk is sent from a copy";
            EXPECT_EQ(reinterpret_cast<uintptr_t>(address) & kWordMask, 0u);
        }
    }
    EXPECT_EQ(rig.Drive().FlashedImage(), image);
    EXPECT_EQ(std::vector<uint8_t>(start, start + image.size()), image)
        << "the image is never written";
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    BothTransports, ChunkBufferTest,
    testing::Values(ChunkCase{"PassThrough_ImageAsAllocated", Transport::PassThrough, 0, true},
                    ChunkCase{"PassThrough_ImageOffTheWord", Transport::PassThrough, 1, false},
                    ChunkCase{"Aspi_ImageAsAllocated", Transport::Aspi, 0, true},
                    ChunkCase{"Aspi_ImageOffTheWord", Transport::Aspi, 2, false}),
    [](const testing::TestParamInfo<ChunkCase>& param) { return param.param.name; });
// clang-format on

}  // namespace
}  // namespace update_test
