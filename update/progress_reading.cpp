#include "update/progress_reading.h"

#include <atomic>

#include "config/update_config.h"
#include "scsi/failure_text.h"
#include "update/worker_state.h"

uint32_t PackageChunkCount() {
    return Config.BufferSize == 0 ? 0 : Config.FirmwareSize / Config.BufferSize;
}

ProgressReading ProgressReader::Read() {
    if (phase_ == UpdatePhase::Transfer) {
        const uint32_t counter = ChunkCounter.load(std::memory_order_acquire);
        if (counter == 0) {
            // After a quick success the counter may be back at 0 before a poll saw it at
            // the end; the WorkerState 2 stored before it tells the two apart.
            return FromState(WorkerState.load(std::memory_order_acquire) == kWorkerDone
                                 ? kWorkerDone
                                 : kWorkerFailed);
        }
        if (counter < chunks_) {
            ProgressReading reading;
            reading.position = counter - 1;
            return reading;
        }
        phase_ = UpdatePhase::Flash;
    }
    return FromState(WorkerState.load(std::memory_order_acquire));
}

ProgressReading ProgressReader::FromState(uint8_t state) {
    ProgressReading reading;
    reading.phase = phase_;
    reading.position = chunks_;
    if (state == kWorkerFailed) {
        reading.outcome = UpdateOutcome::Failed;
        reading.failureText = LastErrorText;
    } else if (state == kWorkerSecondaryImage) {
        phase_ = UpdatePhase::SecondaryImage;
        reading.phase = phase_;
    } else if (state != kWorkerRunning || phase_ == UpdatePhase::SecondaryImage) {
        // 2, or a value the worker never writes: the update ended well. The worker never
        // goes back from the secondary image to 1 either.
        reading.outcome = UpdateOutcome::Done;
    }
    return reading;
}
