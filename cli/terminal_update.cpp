#include "cli/terminal_update.h"
#include "drive/drive_answers.h"
#include "drive/drive_description_text.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include <unistd.h>

#include "cli/dry_run_services.h"
#include "cli/package_hash_lines.h"
#include "cli/terminal_text.h"
#include "config/program_values.h"
#include "config/update_config.h"
#include "platform/platform.h"
#include "platform/refused_signals.h"
#include "platform/sleep.h"
#include "platform/standard_streams.h"
#include "record/run_log.h"
#include "scsi/drive_entry.h"
#include "scsi/failure_text.h"
#include "update/exclusive_access_check.h"
#include "update/pre_update_checks.h"
#include "update/progress_reading.h"
#include "update/revision_read_back.h"
#include "update/update_history.h"
#include "update/update_texts.h"
#include "update/update_worker.h"
#include "update/worker_state.h"

namespace {

constexpr int kBarWidth = 40;
constexpr uint32_t kTransferPollMs = 20;
constexpr uint32_t kFlashPollMs = 100;

using namespace update_texts;

// What only the terminal says about an update.
const BilingualText kRestartNote{
    "Restart the computer to use the new firmware.",
    "新しいファームウェアを使うには、コンピューターを再起動して下さい。"};
const BilingualText kNotStarted{
    "zvfirm: the update could not be started; nothing was sent to the drive.",
    "zvfirm: 更新を開始できませんでした。ドライブには何も送っていません。"};

// A progress bar redrawn in place on a terminal; elsewhere a line per phase and per tenth.
class ProgressLine {
public:
    explicit ProgressLine(std::FILE* out) : out_(out), terminal_(isatty(fileno(out)) != 0) {}

    void Show(const char* phase, unsigned percent) {
        percent = std::min(percent, 100u);
        if (terminal_) {
            const int filled = static_cast<int>(percent * kBarWidth / 100);
            std::fprintf(out_, "\r[%s%s] %3u%% %s\033[K", std::string(filled, '#').c_str(),
                         std::string(kBarWidth - filled, '-').c_str(), percent, phase);
            drawn_ = true;
        } else if (phase != lastPhase_ || percent / 10 != lastTenth_) {
            std::fprintf(out_, "%3u%% %s\n", percent, phase);
        }
        lastPhase_ = phase;
        lastTenth_ = percent / 10;
        std::fflush(out_);
    }
    // Ends the line of the bar before other text is written.
    void Break() {
        if (drawn_) std::fputc('\n', out_);
        drawn_ = false;
        std::fflush(out_);
    }

private:
    std::FILE* out_;
    bool terminal_;
    bool drawn_ = false;
    const char* lastPhase_ = nullptr;
    unsigned lastTenth_ = 11;
};

void ShowBox(const std::string& text, const char* title, platform::MessageIcon icon) {
    platform::Platform().Messages->Show(text, title, icon, platform::MessageButtons::Ok);
}

// How long the flash phase is expected to last, for the bar only: the worker's own waits.
double ExpectedFlashMs() {
    const double wait = std::max<double>(Config.WaitSeconds * 1000.0, 3000.0);
    return Config.TwiceUpdate == 1 ? 2 * wait + 200 : wait;
}

uint64_t NowMs() { return platform::Platform().Time->NowMs(); }

// Follows the worker like the main dialog's monitor, on the terminal's progress line, and
// refuses the signals that arrive meanwhile.
class TerminalMonitor {
public:
    TerminalMonitor(platform::RefusedSignals& refused, TerminalUpdateEnd& end)
        : reader_(PackageChunkCount()), progress_(stderr), refused_(refused), end_(end) {}

    // Until the worker has ended; the outcome is recorded and shown, and after a success
    // the revision the drive reports now. True on success.
    bool Follow() {
        ProgressReading reading = FollowTransfer();
        if (reading.outcome == UpdateOutcome::Running) reading = FollowFlash();
        JoinUpdateWorker();
        ReleaseSelectedDrive();
        Refuse();
        UpdateEnding ending;
        ending.Completed = reading.outcome != UpdateOutcome::Failed;
        ending.OutcomeText =
            ending.Completed ? kCompletedBox.Shown() : kFailedBox.Shown() + reading.failureText;
        if (ending.Completed) ending.RevisionReadBack = ReadRevisionBack(DriveTable[SelectedDrive]);
        RecordUpdate(ending);
        end_.revisionReadBack = ending.RevisionReadBack;
        const bool completed = ShowOutcome(reading);
        if (completed) {
            const std::string sentence =
                RevisionSentence(ending.RevisionReadBack, PackageVersionText(), UseJapanese());
            std::fprintf(stderr, "%s\n", TerminalText(sentence).c_str());
        }
        return completed;
    }

private:
    // The chunks sent, while ChunkCounter climbs.
    ProgressReading FollowTransfer() {
        for (;;) {
            Refuse();
            const ProgressReading reading = reader_.Read();
            if (reading.phase != UpdatePhase::Transfer || reading.outcome != UpdateOutcome::Running)
                return reading;
            progress_.Show(
                Status(kTransferringStatus),
                static_cast<unsigned>(uint64_t{reading.position} * 100 / reader_.Chunks()));
            SleepMs(kTransferPollMs);
        }
    }

    // The flash and the secondary image: the bar moves with time, short of full.
    ProgressReading FollowFlash() {
        const uint64_t flashStart = NowMs();
        for (;;) {
            Refuse();
            const ProgressReading reading = reader_.Read();
            if (reading.outcome != UpdateOutcome::Running) return reading;
            const double elapsed = static_cast<double>(NowMs() - flashStart);
            progress_.Show(Status(kRunningStatus), static_cast<unsigned>(std::min(
                                                       99.0, elapsed * 100 / ExpectedFlashMs())));
            SleepMs(kFlashPollMs);
        }
    }

    bool ShowOutcome(const ProgressReading& reading) {
        if (reading.outcome == UpdateOutcome::Failed) {
            progress_.Break();
            ShowBox(kFailedBox.Shown() + reading.failureText, kErrorBoxTitle,
                    platform::MessageIcon::Stop);
            return false;
        }
        progress_.Show(Status(kRunningStatus), 100);
        progress_.Break();
        // The text of the dialog's box; the terminal never restarts the computer by itself.
        std::string text = kCompletedBox.Shown();
        if (Config.NoRestartPrompt != 1) text += std::string("\n") + kRestartNote.Shown();
        ShowBox(text, kInformationBoxTitle, platform::MessageIcon::Information);
        return true;
    }

    void Refuse() {
        if (!refused_.Arrived()) return;
        progress_.Break();
        std::fprintf(stderr, "%s\n", kInterruptRefused.Shown());
    }

    static const char* Status(const BilingualText& text) { return WithoutMargin(text.Shown()); }

    ProgressReader reader_;
    ProgressLine progress_;
    platform::RefusedSignals& refused_;
    TerminalUpdateEnd& end_;
};

bool RunUpdate(TerminalUpdateEnd& end, RunLog& log) {
    if (!CheckBeforeUpdate()) return false;
    // Refused from before the worker starts until it has ended.
    platform::RefusedSignals refused;
    ChunkCounter.store(1, std::memory_order_relaxed);
    WorkerState.store(kWorkerRunning, std::memory_order_relaxed);
    if (!StartUpdateWorker()) {
        ReleaseSelectedDrive();
        std::fprintf(stderr, "%s\n", kNotStarted.Shown());
        end.text = kNotStarted.Shown();
        UpdateEnding ending;
        ending.OutcomeText = kNotStarted.Shown();
        RecordUpdate(ending);
        log.SetOutcome(RunOutcome::NotStarted, kNotStarted.Shown());
        return false;
    }
    const bool completed = TerminalMonitor(refused, end).Follow();
    log.SetOutcome(completed ? RunOutcome::Completed : RunOutcome::Failed);
    if (!completed) {
        end.outcome = TerminalUpdateEnd::Outcome::Failed;
        return false;
    }
    DriveTable[SelectedDrive].Updated = 1;
    end.outcome = TerminalUpdateEnd::Outcome::Completed;
    return true;
}

// The dry run writes no sleep-and-shutdown hold: nothing is written to the drive.
class NoHoldNeeded final : public platform::Power {
public:
    bool CanReboot() override { return false; }
    bool Reboot() override { return false; }
    std::unique_ptr<platform::PowerHold> HoldSleepAndShutdown(const std::string&) override {
        return std::make_unique<platform::PowerHold>();
    }
};

bool RunDryRun(bool japanese, TerminalUpdateEnd& end, bool json, RunLog& log) {
    DryRunPlan plan;
    NoHoldNeeded noHold;
    platform::Services services = platform::Platform();
    DryRunDriveBus drives(*services.Drives, plan,
                          std::string(Config.EpsVersion, strnlen(Config.EpsVersion, 7)));
    DryRunEvents events(*services.Events, plan);
    services.Drives = &drives;
    services.Events = &events;
    services.PowerManagement = &noHold;

    bool started = false;
    bool succeeded = false;
    {
        platform::ScopedServices scoped(services);
        if (CheckBeforeUpdate()) {
            ChunkCounter.store(1, std::memory_order_relaxed);
            WorkerState.store(kWorkerRunning, std::memory_order_relaxed);
            started = StartUpdateWorker();
            JoinUpdateWorker();
            // Let go through the bus that held it, before the dry run's services go.
            ReleaseSelectedDrive();
            succeeded = started && WorkerState.load(std::memory_order_acquire) == kWorkerDone;
            // After a success the update reads the drive's revision back; those commands
            // only read, so the plan sends them as the update would.
            if (succeeded) ReadRevisionBack(DriveTable[SelectedDrive]);
        }
    }

    std::string verdict;
    RunOutcome outcome = RunOutcome::NotStarted;
    if (!started) {
        verdict = japanese ? "更新は開始されません。" : "the update would not start.";
    } else if (succeeded) {
        verdict = japanese ? "この計画で更新は最後まで進みます。"
                           : "the update would run to its end with this plan.";
        end.outcome = TerminalUpdateEnd::Outcome::Completed;
        outcome = RunOutcome::Completed;
    } else {
        verdict = (japanese ? "更新はここで失敗します: " : "the update would fail here: ") +
                  LastErrorText;
        end.outcome = TerminalUpdateEnd::Outcome::Failed;
        outcome = RunOutcome::Failed;
    }
    // A refusal before the start has said why in its box already.
    if (started) end.text = verdict;
    end.plan = plan.Steps();

    if (!json) {
        std::printf("Dry run for drive %u  %.40s\n", unsigned{SelectedDrive},
                    DriveTable[SelectedDrive].DisplayText);
        std::printf(
            "\"sent\": a command that only reads, sent to the drive; \"not sent\": a "
            "command the\n"
            "update sends, answered here and not sent; \"wait\": a pause of the "
            "update.\n");
        for (const PlannedStep& step : end.plan) std::printf("%s\n", DescribeStep(step).c_str());
        PrintPackageHashes();
        platform::FlushStandardOutput();
    }
    std::fprintf(stderr, "zvfirm: %s\n", verdict.c_str());
    log.SetOutcome(outcome, "zvfirm: " + verdict + "\n");
    return succeeded;
}

}  // namespace

bool RunTerminalUpdate(bool dryRun, TerminalUpdateEnd* end) {
    const bool japanese = UseJapanese();
    TerminalUpdateEnd unused;
    TerminalUpdateEnd& ended = end != nullptr ? *end : unused;
    // From before the checks, so that a refusal is in it, to the outcome's box.
    RunLog log(dryRun ? RunKind::DryRun : RunKind::Update,
               DriveDescriptionText(DriveAnswersFromDiscovery(SelectedDrive)));
    if (dryRun) return RunDryRun(japanese, ended, end != nullptr, log);
    return RunUpdate(ended, log);
}
