// How a monitor reads the worker's progress: one reading of the pair the worker publishes
// (ChunkCounter, WorkerState, update/worker_state.h) turned into the phase, the position and
// the outcome that the main dialog and the terminal both show.
//
// The worker announces a failure during the transfer through ChunkCounter 0 and every later
// outcome through WorkerState; a success ends with WorkerState 2 and then ChunkCounter 0, so
// a 0 in the counter is a failure only while WorkerState is not 2.
//
// Threading: a reader belongs to the monitoring thread (the GUI thread or the terminal's
// main thread). It loads both values with acquire ordering, the counter first, so a counter
// of 0 from a success is always read together with the WorkerState 2 stored before it, and
// a failure's LastErrorText is complete when it is copied.
#pragma once

#include <cstdint>
#include <string>

enum class UpdatePhase {
    Transfer,        // the chunks of the first pass go to the drive
    Flash,           // the final chunk was sent; the drive programs its flash
    SecondaryImage,  // the worker writes the secondary image
};

enum class UpdateOutcome { Running, Done, Failed };

struct ProgressReading {
    UpdatePhase phase = UpdatePhase::Transfer;
    // During the transfer: the non-final chunks sent (ChunkCounter - 1); from the flash
    // phase on: the chunk count.
    uint32_t position = 0;
    UpdateOutcome outcome = UpdateOutcome::Running;
    // LastErrorText, copied when the reading is the failure.
    std::string failureText;

    bool operator==(const ProgressReading&) const = default;
};

// The number of chunks the worker sends in one pass: FirmwareSize / BufferSize, 0 when the
// buffer size is 0.
uint32_t PackageChunkCount();

class ProgressReader {
public:
    explicit ProgressReader(uint32_t chunks) : chunks_(chunks) {}

    // Reads the pair once. The phase only moves forward: once the counter has reached the
    // chunk count the worker's state decides, and once the secondary image has begun only
    // its end is waited for.
    ProgressReading Read();

    uint32_t Chunks() const { return chunks_; }

private:
    ProgressReading FromState(uint8_t state);

    uint32_t chunks_;
    UpdatePhase phase_ = UpdatePhase::Transfer;
};
