// The update worker: prepares the drive, sends the image in chunks with WRITE BUFFER, gives
// the drive time to program its flash, sends it a second time when the drive asks for it,
// updates the secondary image, and publishes the outcome (update/worker_state.h).
#include "update/update_worker.h"

#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <thread>

#include "config/program_values.h"
#include "config/update_config.h"
#include "drive/commands.h"
#include "platform/platform.h"
#include "platform/scsi_codes.h"
#include "platform/sleep.h"
#include "scsi/command_run.h"
#include "scsi/command_status.h"
#include "scsi/drive_entry.h"
#include "scsi/failure_text.h"
#include "update/secondary_image.h"
#include "update/worker_state.h"

namespace {

constexpr uint64_t kSlowFinalChunkMs = 1000;
constexpr uint32_t kWaitAfterSlowFinalChunkMs = 3000;
constexpr uint32_t kPauseBetweenProbesMs = 100;
// A drive that still programs its flash when the waits are over is asked again once a
// second, for at most ten minutes, before the outcome is announced.
constexpr uint32_t kProgrammingPollMs = 1000;
constexpr uint64_t kProgrammingLimitMs = 10 * 60 * 1000;

const char kHoldReason[] = "Writing firmware to the drive";

// The worker started by StartUpdateWorker; touched by the GUI thread only. A program that
// ends without JoinUpdateWorker waits for the worker here rather than being ended by a
// joinable std::thread's destructor.
struct WorkerThread {
    std::thread thread;
    ~WorkerThread() {
        if (thread.joinable()) thread.join();
    }
} worker;

// The sense data of `result` when it is this command's own failure, else null. After -1
// and -2 nothing was sent, and the status record still holds the previous command's
// sense, which must not be taken for this one's.
const uint8_t* OwnSense(ScsiResult result) {
    if (result == kScsiOk || result == kScsiNoSystemObject || result == kScsiNoMemory)
        return nullptr;
    return CommandStatus->SenseArea;
}

// True when `result` failed with exactly this sense code, the key byte compared whole.
bool FailedWithSense(ScsiResult result, const scsi::SenseCode& code) {
    const uint8_t* sense = OwnSense(result);
    return sense != nullptr && sense[kSenseKeyByte] == code.KeyByte &&
           sense[kSenseAsc] == code.Asc && sense[kSenseAscq] == code.Ascq;
}

// NOT READY with "becoming ready" or "operation in progress": the drive is still busy with
// its flash. Other not-ready answers (an initializing command required, which some drives
// give once they are done) end the wait. The sense key is the low half of its byte; a
// flag bit beside it does not make the drive ready.
bool StillProgramming(ScsiResult result) {
    const uint8_t* sense = OwnSense(result);
    return sense != nullptr && (sense[kSenseKeyByte] & 0x0F) == scsi::kSenseKeyNotReady &&
           sense[kSenseAsc] == scsi::kAscNotReady &&
           (sense[kSenseAscq] == scsi::kAscqBecomingReady ||
            sense[kSenseAscq] == scsi::kAscqOperationInProgress);
}

uint64_t NowMs() { return platform::Platform().Time->NowMs(); }

// The text first, then the store that announces the failure.
void FailDuringTransfer(ScsiResult result) {
    DescribeFailure(result, LastErrorText);
    ChunkCounter.store(0, std::memory_order_release);
}

void FailAfterTransfer(ScsiResult result) {
    DescribeFailure(result, LastErrorText);
    WorkerState.store(kWorkerFailed, std::memory_order_release);
}

// Time for the drive to program its flash, after a final chunk that began at `start`.
// A final chunk that took a second or more means the drive programmed while it answered.
void FlashWait(uint64_t start) {
    const uint64_t elapsed = NowMs() - start;
    SleepMs(elapsed >= kSlowFinalChunkMs ? kWaitAfterSlowFinalChunkMs
                                         : uint32_t{Config.WaitSeconds} * 1000u);
}

class Transfer {
public:
    Transfer(const DriveEntry& entry, uint32_t chunkSize, uint32_t chunks)
        : entry_(entry), chunkSize_(chunkSize), chunks_(chunks) {}

    // Chunks 0 to n-2 with mode 4. The first pass counts them in ChunkCounter.
    ScsiResult SendNonFinalChunks(bool countProgress) const {
        for (uint32_t k = 0; k + 1 < chunks_; ++k) {
            const uint32_t offset = k * chunkSize_;
            const ScsiResult result = WriteBuffer(entry_, Config.Image + offset, chunkSize_, offset,
                                                  scsi::kModeDownload, scsi::kBufferImage);
            if (result != kScsiOk) return result;
            if (countProgress)
                ChunkCounter.store(ChunkCounter.load(std::memory_order_relaxed) + 1,
                                   std::memory_order_release);
        }
        return kScsiOk;
    }

    // Chunk n-1 with mode 5, with which the drive checks the image and programs its flash,
    // then the flash wait measured from the moment the chunk was sent.
    ScsiResult FinishPass() const {
        const uint64_t start = NowMs();
        const uint32_t offset = (chunks_ - 1) * chunkSize_;
        const ScsiResult result = WriteBuffer(entry_, Config.Image + offset, chunkSize_, offset,
                                              scsi::kModeDownloadAndSave, scsi::kBufferImage);
        if (result == kScsiOk) FlashWait(start);
        return result;
    }

    // The whole image once more, without counting.
    ScsiResult SecondPass() const {
        const ScsiResult result = SendNonFinalChunks(false);
        return result != kScsiOk ? result : FinishPass();
    }

private:
    const DriveEntry& entry_;
    uint32_t chunkSize_;
    uint32_t chunks_;
};

// Drive preparation: the tray is opened (ejecting any disc) unless it is closed and empty;
// the first TEST UNIT READY only clears a pending unit attention.
void PrepareDrive(const DriveEntry& entry) {
    TestUnitReady(entry);
    const ScsiResult ready = TestUnitReady(entry);
    if (!FailedWithSense(ready, scsi::kSenseTrayClosedEmpty))
        StartStopUnit(entry, scsi::kOpenTray, 0);
}

// The answer of the TEST UNIT READY that ended the commands sent so far, if one did.
struct LastProbe {
    bool ended = false;
    ScsiResult result = kScsiOk;

    void Set(ScsiResult answer) {
        ended = true;
        result = answer;
    }
    void Clear() { ended = false; }
};

// The probes after the flash wait, whose third answer may ask for the image once more.
// Gives the result of the second pass (kScsiOk without one).
ScsiResult SecondPassWhenAsked(const DriveEntry& entry, const Transfer& transfer,
                               LastProbe& lastProbe) {
    TestUnitReady(entry);
    SleepMs(kPauseBetweenProbesMs);
    TestUnitReady(entry);
    SleepMs(kPauseBetweenProbesMs);
    const ScsiResult probe = TestUnitReady(entry);
    lastProbe.Set(probe);
    if (!FailedWithSense(probe, scsi::kSenseSendImageAgain)) return kScsiOk;
    lastProbe.Clear();
    return transfer.SecondPass();
}

// Asks until the drive no longer says it is programming, starting from the answer of a
// probe that ended the sequence when there is one (so a ready drive gets no extra command
// then). kScsiOk once it stops saying so; the last answer when it still says so after the
// limit.
ScsiResult WaitUntilProgrammed(const DriveEntry& entry, const LastProbe& lastProbe) {
    ScsiResult probe = lastProbe.ended ? lastProbe.result : TestUnitReady(entry);
    const uint64_t start = NowMs();
    while (StillProgramming(probe)) {
        if (NowMs() - start >= kProgrammingLimitMs) return probe;
        SleepMs(kProgrammingPollMs);
        probe = TestUnitReady(entry);
    }
    return kScsiOk;
}

// The hold is kept for the whole run, whichever way it ends.
std::unique_ptr<platform::PowerHold> HoldSleepAndShutdown() {
    std::unique_ptr<platform::PowerHold> hold;
    if (platform::Power* power = platform::Platform().PowerManagement)
        hold = power->HoldSleepAndShutdown(kHoldReason);
    if (hold == nullptr)
        std::fputs("zvfirm: nothing holds sleep and shutdown back while the firmware is written\n",
                   stderr);
    return hold;
}

}  // namespace

void CZVFUpdate::Run() {
    const std::unique_ptr<platform::PowerHold> hold = HoldSleepAndShutdown();
    // Every command of the update goes to one drive; its node stays open until the end.
    const CommandRun run;
    const DriveEntry& entry = DriveTable[SelectedDrive];
    const uint32_t chunkSize = Config.BufferSize;
    const uint32_t chunks = chunkSize == 0 ? 0 : Config.FirmwareSize / chunkSize;

    // The configuration refuses such sizes; should they reach here all the same, nothing is
    // sent rather than a chunk read from beyond the image.
    if (chunks == 0 || Config.Image == nullptr) {
        DescribeFailure(kScsiUpdateFailure, LastErrorText);
        WorkerState.store(kWorkerFailed, std::memory_order_release);
        ChunkCounter.store(0, std::memory_order_release);
        return;
    }

    PrepareDrive(entry);

    const Transfer transfer(entry, chunkSize, chunks);
    ScsiResult result = transfer.SendNonFinalChunks(true);
    if (result != kScsiOk) {
        FailDuringTransfer(result);
        return;
    }
    result = transfer.FinishPass();
    LastProbe lastProbe;
    if (result == kScsiOk && Config.TwiceUpdate == 1)
        result = SecondPassWhenAsked(entry, transfer, lastProbe);
    if (result == kScsiOk && Config.UpdateAfterCmd == 1) {
        TestUnitReady(entry);
        lastProbe.Set(TestUnitReady(entry));
    }
    if (result == kScsiOk && Config.EpsFileName[0] != '\0') {
        lastProbe.Clear();
        result = UpdateSecondaryImage();
    }
    // Never announced as done while the drive still programs its flash: a package's wait
    // may be shorter than the drive's programming, and a restart then would cut its power.
    if (result == kScsiOk) result = WaitUntilProgrammed(entry, lastProbe);
    if (result != kScsiOk) {
        FailAfterTransfer(result);
        return;
    }

    WorkerState.store(kWorkerDone, std::memory_order_release);
    ChunkCounter.store(0, std::memory_order_release);
}

unsigned UpdateThreadProc(void* /*parameter*/) {
    CZVFUpdate update;
    update.Run();
    return 0;
}

// The thread is kept and joined rather than detached: the worker reads the image buffers,
// which the program releases when the main dialog has closed, and joining is what lets the
// program end only after the worker has (and lets thread checkers see the hand-over).
bool StartUpdateWorker() {
    JoinUpdateWorker();
    try {
        worker.thread = std::thread([] { UpdateThreadProc(nullptr); });
    } catch (const std::exception&) {  // no thread or no memory for its state
        return false;
    }
    return true;
}

void JoinUpdateWorker() {
    if (worker.thread.joinable()) worker.thread.join();
}
