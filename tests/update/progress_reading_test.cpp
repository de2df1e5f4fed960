// The one reading of the worker's progress that the dialog and the terminal share: pairs as
// the worker publishes them, one after the other, and what a monitor reads from each.
#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "config/update_config.h"
#include "scsi/failure_text.h"
#include "update/progress_reading.h"
#include "update/worker_state.h"

namespace {

using Phase = UpdatePhase;
using Outcome = UpdateOutcome;

// One state and counter pair as stored for the reader, followed by what a single Read must return
// right after it.
struct Published {
    // Chunks counted so far. In the rows, a counter of 0 appears only together with a finished
    // outcome.
    uint32_t counter;
    // In the rows, 1 reads as running, 2 as done, 0 (with error text) as failed and 4 as the
    // secondary image. Other values, such as 3, read as done.
    uint8_t state;
    const char* errorText;  // written before the pair when set
    // What one reading then gives.
    Phase phase;
    uint32_t position;
    Outcome outcome;
};

// The steps are read in order by one ProgressReader, so a reading may depend on earlier ones. For
// example, state 1 reads as Done after a secondary-image step.
struct ReadingCase {
    const char* name;
    // The total chunk count given to the reader; the transfer position is reckoned against it.
    uint32_t chunks;
    std::vector<Published> steps;
};

// Stands in LastErrorText for a failure and must come back as failureText.
const char kSense[] = "Firmware Transfer data error. (Code 09-88-00)";

// clang-format off
const ReadingCase kCases[] = {
    {"transfer_climbs_then_flash_then_done", 4,
     {{1, 1, nullptr, Phase::Transfer, 0, Outcome::Running},
      {3, 1, nullptr, Phase::Transfer, 2, Outcome::Running},
      {4, 1, nullptr, Phase::Flash, 4, Outcome::Running},
      {0, 2, nullptr, Phase::Flash, 4, Outcome::Done}}},
    {"failure_during_the_transfer_is_a_counter_of_0", 4,
     {{2, 1, nullptr, Phase::Transfer, 1, Outcome::Running},
      {0, 1, kSense, Phase::Transfer, 4, Outcome::Failed}}},
    {"quick_success_before_the_end_was_seen", 4,
     {{1, 1, nullptr, Phase::Transfer, 0, Outcome::Running},
      {0, 2, nullptr, Phase::Transfer, 4, Outcome::Done}}},
    {"success_read_between_its_two_stores", 4,
     {{4, 2, nullptr, Phase::Flash, 4, Outcome::Done}}},
    {"failure_after_the_transfer_keeps_the_counter", 4,
     {{4, 1, nullptr, Phase::Flash, 4, Outcome::Running},
      {4, 1, nullptr, Phase::Flash, 4, Outcome::Running},
      {4, 0, kSense, Phase::Flash, 4, Outcome::Failed}}},
    {"one_chunk_is_the_flash_at_once", 1,
     {{1, 1, nullptr, Phase::Flash, 1, Outcome::Running}}},
    {"no_whole_chunk_is_the_flash_at_once", 0,
     {{1, 1, nullptr, Phase::Flash, 0, Outcome::Running}}},
    {"secondary_image_then_done", 2,
     {{2, 1, nullptr, Phase::Flash, 2, Outcome::Running},
      {2, 4, nullptr, Phase::SecondaryImage, 2, Outcome::Running},
      {2, 4, nullptr, Phase::SecondaryImage, 2, Outcome::Running},
      {0, 2, nullptr, Phase::SecondaryImage, 2, Outcome::Done}}},
    {"secondary_image_seen_from_the_transfer", 2,
     {{1, 1, nullptr, Phase::Transfer, 0, Outcome::Running},
      {2, 4, nullptr, Phase::SecondaryImage, 2, Outcome::Running}}},
    {"failure_of_the_secondary_image", 2,
     {{2, 4, nullptr, Phase::SecondaryImage, 2, Outcome::Running},
      {2, 0, kSense, Phase::SecondaryImage, 2, Outcome::Failed}}},
    // Values the worker never writes end the wait as a success, as the dialog has always
    // read them.
    {"unknown_state_after_the_transfer", 2,
     {{2, 3, nullptr, Phase::Flash, 2, Outcome::Done}}},
    {"state_1_after_the_secondary_image", 2,
     {{2, 4, nullptr, Phase::SecondaryImage, 2, Outcome::Running},
      {2, 1, nullptr, Phase::SecondaryImage, 2, Outcome::Done}}},
    {"more_than_65535_chunks", 70000,
     {{40000, 1, nullptr, Phase::Transfer, 39999, Outcome::Running},
      {70000, 1, nullptr, Phase::Flash, 70000, Outcome::Running}}},
};
// clang-format on

class ProgressReadingTest : public testing::TestWithParam<ReadingCase> {};

// Worked trace of the first row with 4 chunks: counter 3 reads as Transfer at position 2, and
// counter 4 (equal to the total) reads as Flash at 4. Counter 0 with state 2 reads as Done at the
// full 4. With 70000 chunks, counter 40000 gives position 39999.
TEST_P(ProgressReadingTest, ReadsEachPublishedPair) {
    const ReadingCase& c = GetParam();
    // A stale text is set first, so any reading that is not Failed must return "" rather than
    // this.
    LastErrorText = "text of an earlier update";
    ProgressReader reader(c.chunks);
    for (size_t i = 0; i < c.steps.size(); ++i) {
        const Published& step = c.steps[i];
        SCOPED_TRACE(i);
        if (step.errorText != nullptr) LastErrorText = step.errorText;
        // Every step stores the state before the counter, both with release ordering.
        WorkerState.store(step.state, std::memory_order_release);
        ChunkCounter.store(step.counter, std::memory_order_release);
        const ProgressReading reading = reader.Read();
        EXPECT_EQ(reading.phase, step.phase);
        EXPECT_EQ(reading.position, step.position);
        EXPECT_EQ(reading.outcome, step.outcome);
        // The text only with a failure, and then the worker's.
        EXPECT_EQ(reading.failureText, step.outcome == Outcome::Failed ? step.errorText : "");
    }
}

// Each test is named after its row's name.
INSTANTIATE_TEST_SUITE_P(Pairs, ProgressReadingTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<ReadingCase>& param) {
                             return std::string(param.param.name);
                         });

// The count keeps whole chunks only. 0x40000 / 0x8000 gives 8, 3*8192+100 over 8192 gives 3 with
// the remainder dropped, and 4096 over 8192 gives 0. A buffer size of 0 gives 0 instead of a
// division.
TEST(PackageChunkCount, WholeChunksOfThePackage) {
    struct Case {
        uint32_t firmwareSize, bufferSize, chunks;
    };
    for (const Case c : {Case{0x40000, 0x8000, 8}, Case{3 * 8192 + 100, 8192, 3},
                         Case{4096, 8192, 0}, Case{8192, 0, 0}}) {
        Config.FirmwareSize = c.firmwareSize;
        Config.BufferSize = c.bufferSize;
        EXPECT_EQ(PackageChunkCount(), c.chunks) << c.firmwareSize << "/" << c.bufferSize;
    }
    // Clears the sizes so they do not reach other tests.
    std::memset(&Config, 0, sizeof Config);
}

}  // namespace
