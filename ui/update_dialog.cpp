#include "ui/update_dialog.h"
#include "drive/drive_answers.h"
#include "drive/drive_description_text.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <string>

#include <QComboBox>
#include <QProgressBar>
#include <QPushButton>

#include "config/program_texts.h"
#include "config/program_values.h"
#include "config/update_config.h"
#include "platform/events.h"
#include "platform/message_box.h"
#include "platform/platform.h"
#include "platform/refused_signals.h"
#include "platform/sleep.h"
#include "record/run_log.h"
#include "scsi/drive_entry.h"
#include "scsi/failure_text.h"
#include "ui/color_label.h"
#include "ui/input_blocker.h"
#include "ui/shown_text.h"
#include "update/progress_reading.h"
#include "update/revision_read_back.h"
#include "update/update_texts.h"
#include "update/worker_state.h"

namespace {

constexpr uint32_t kTransferPollMs = 20;
constexpr uint32_t kFlashPollMs = 100;
constexpr uint32_t kFullBarPauseMs = 300;
constexpr uint32_t kCompletedPauseMs = 1000;
constexpr int kSecondaryTicks = 50;

using namespace update_texts;

int ShowBox(const std::string& text, const char* title, platform::MessageIcon icon,
            platform::MessageButtons buttons) {
    return platform::ShowMessage(text, title, icon, buttons);
}

// The bar's range; an empty range would make Qt draw a busy indicator instead of a bar.
void SetRange(QProgressBar* bar, int top) { bar->setRange(0, std::max(1, top)); }

}  // namespace

CUpdateDlg::CUpdateDlg(UpdateActions actions, QWidget* parent)
    : QDialog(parent), actions_(std::move(actions)) {
    controls_ = ui::BuildDialog(*this, ui::UpdateDialogTemplate());
    driveList_ = controls_.As<QComboBox>(ui::kIdcDriveList);
    progress_ = controls_.As<QProgressBar>(ui::kIdcProgress);
    status_ = controls_.As<CColorLabel>(ui::kIdcStatusLine);
    updateButton_ = controls_.As<QPushButton>(ui::kIdcOk);
    exitButton_ = controls_.As<QPushButton>(ui::kIdcCancel);

    for (const int size : {32, 48, 64, 128, 256})
        icon_.addFile(QStringLiteral(":/zvfirm/icon-%1.png").arg(size), QSize(size, size));

    connect(updateButton_, &QPushButton::clicked, this, [this] {
        // Enter reaches this only through an enabled UPDATE button; a click that was
        // queued while it was disabled starts nothing either.
        if (updateButton_->isEnabled()) OnUpdate();
    });
    connect(exitButton_, &QPushButton::clicked, this, &QDialog::reject);
    connect(driveList_, &QComboBox::currentIndexChanged, this, [this] { OnDriveSelChange(); });
}

int CUpdateDlg::DoModal() {
    OnInitDialog();
    const int result = exec();
    if (actions_.JoinWorker) actions_.JoinWorker();
    return result == QDialog::Accepted ? platform::kIdOk : platform::kIdCancel;
}

void CUpdateDlg::OnInitDialog() {
    setWindowIcon(icon_);
    if (UseJapanese()) status_->SetLabelFont(90, "ＭＳ Ｐゴシック");
    setWindowTitle(
        ui::ShownText(ui::FieldText(Config.AppTitle, sizeof Config.AppTitle), UseJapanese()));

    // Filling the list is not a selection by the user.
    {
        const QSignalBlocker quiet(driveList_);
        driveList_->clear();
        for (int index = 0; index < DriveCount && index < kDriveTableSize; ++index) {
            const DriveEntry& entry = DriveTable[index];
            driveList_->addItem(ui::ShownText(
                ui::FieldText(entry.DisplayText, sizeof entry.DisplayText), UseJapanese()));
        }
        driveList_->setCurrentIndex(0);
    }
    driveList_->setFocus(Qt::OtherFocusReason);
    SetStatus(kPromptStatus);
}

void CUpdateDlg::OnDriveSelChange() {
    const int index = driveList_->currentIndex();
    if (index < 0 || index >= kDriveTableSize) return;
    SelectedDrive = static_cast<uint16_t>(index);
    updateButton_->setEnabled(DriveTable[SelectedDrive].Updated == 0);
}

void CUpdateDlg::OnUpdate() {
    updateButton_->setEnabled(false);
    exitButton_->setEnabled(false);
    const int index = driveList_->currentIndex();
    if (index >= 0 && index < kDriveTableSize) {
        SelectedDrive = static_cast<uint16_t>(index);
        // From UPDATE, before the checks (a refusal is in it), to the last box.
        RunLog log(RunKind::Update, DriveDescriptionText(DriveAnswersFromDiscovery(SelectedDrive)));
        const bool checked = actions_.CheckBeforeUpdate();
        const bool updated = checked && RunUpdateWithProgress() == 1;
        if (checked) log.SetOutcome(updated ? RunOutcome::Completed : RunOutcome::Failed);
        if (updated) {
            DriveTable[SelectedDrive].Updated = 1;
            const bool japanese = UseJapanese();
            if (Config.NoRestartPrompt == 1) {
                ShowBox(kCompletedBox.In(japanese), kInformationBoxTitle,
                        platform::MessageIcon::Information, platform::MessageButtons::Ok);
            } else if (ShowBox(kRestartQuestionBox.In(japanese), kInformationBoxTitle,
                               platform::MessageIcon::Information,
                               platform::MessageButtons::YesNo) == platform::kIdYes) {
                actions_.LaunchRestartCopy();
                // Ends the modal loop once this handler has returned.
                accept();
            }
        }
    }
    progress_->setValue(0);
    if (readBackSentence_.empty()) {
        SetStatus(kPromptStatus);
    } else {
        // The status line shows one line; the whole sentence is there when the pointer
        // rests on it.
        const QString sentence = QString::fromUtf8(readBackSentence_);
        status_->setText(QLatin1Char(' ') + sentence);
        status_->setToolTip(sentence);
    }
    OnDriveSelChange();
    exitButton_->setEnabled(true);
}

int CUpdateDlg::RunUpdateWithProgress() {
    ProgressReading reading;
    readBackSentence_.clear();
    status_->setToolTip(QString());
    {
        const InputBlocker dropInput;
        // Ctrl+C in the terminal that started the program, a logout: refused until the
        // worker is done.
        platform::RefusedSignals refused;
        refused_ = &refused;
        ChunkCounter.store(1, std::memory_order_relaxed);
        WorkerState.store(kWorkerRunning, std::memory_order_relaxed);
        if (actions_.StartWorker()) {
            reading = FollowWorker();
        } else {
            LastErrorText = kNoWorkerThread.Shown();
            ChunkCounter.store(0, std::memory_order_relaxed);
            WorkerState.store(kWorkerFailed, std::memory_order_relaxed);
            reading.outcome = UpdateOutcome::Failed;
            reading.failureText = LastErrorText;
        }
        // The worker has published its outcome: it is joined and the drive let go before
        // the outcome's box waits for the user.
        if (actions_.JoinWorker) actions_.JoinWorker();
        SayWhenASignalWasRefused();
        refused_ = nullptr;
        FinishRecord(reading);
    }
    // The box takes input again.
    if (reading.outcome == UpdateOutcome::Failed) return Failure(reading.failureText);
    return 1;
}

ProgressReading CUpdateDlg::FollowWorker() {
    ProgressReader reader(PackageChunkCount());
    ProgressReading reading = FollowTransfer(reader);
    if (reading.outcome == UpdateOutcome::Failed) return reading;

    // The bar full, then the flash: the drive programs its flash; the bar moves with time.
    progress_->setValue(progress_->maximum());
    Repaint();
    SleepMs(kFullBarPauseMs);
    const int seconds = Config.TwiceUpdate == 1 ? static_cast<uint16_t>(2 * Config.WaitSeconds + 5)
                                                : Config.WaitSeconds;
    reading = FollowFlash(reader, seconds);
    if (reading.phase == UpdatePhase::SecondaryImage && reading.outcome == UpdateOutcome::Running)
        reading = FollowSecondaryImage(reader);
    if (reading.outcome == UpdateOutcome::Failed) return reading;

    progress_->setValue(progress_->maximum());
    SetStatus(kCompletedStatus);
    Repaint();
    SleepMs(kCompletedPauseMs);
    return reading;
}

// ChunkCounter counts the chunks sent; the bar shows them, the full count also beyond
// 65535 chunks.
ProgressReading CUpdateDlg::FollowTransfer(ProgressReader& reader) {
    SetStatus(kTransferringStatus);
    SetRange(progress_, static_cast<int>(reader.Chunks()));
    progress_->setValue(0);
    uint32_t last = 0;
    for (;;) {
        const ProgressReading reading = reader.Read();
        if (reading.phase != UpdatePhase::Transfer || reading.outcome != UpdateOutcome::Running)
            return reading;
        if (reading.position + 1 != last) {
            last = reading.position + 1;
            progress_->setValue(static_cast<int>(reading.position));
        }
        Repaint();
        SleepMs(kTransferPollMs);
    }
}

// One step per poll, stopping three short of full until the worker leaves the phase.
ProgressReading CUpdateDlg::FollowFlash(ProgressReader& reader, int seconds) {
    SetStatus(kRunningStatus);
    SetRange(progress_, seconds * 10);
    progress_->setValue(0);
    for (int tick = 1;; ++tick) {
        if (tick < seconds * 10 - 2) AdvanceBar();
        const ProgressReading reading = reader.Read();
        if (reading.phase != UpdatePhase::Flash || reading.outcome != UpdateOutcome::Running)
            return reading;
        Repaint();
        SleepMs(kFlashPollMs);
    }
}

ProgressReading CUpdateDlg::FollowSecondaryImage(ProgressReader& reader) {
    SetStatus(kRunningStatus);
    SetRange(progress_, kSecondaryTicks);
    progress_->setValue(0);
    for (int tick = 1;; ++tick) {
        if (tick < kSecondaryTicks - 2) AdvanceBar();
        const ProgressReading reading = reader.Read();
        if (reading.outcome != UpdateOutcome::Running) return reading;
        Repaint();
        SleepMs(kFlashPollMs);
    }
}

// Still with input dropped: the revision read back after a success, and the history record
// of either outcome, before its box is shown.
void CUpdateDlg::FinishRecord(const ProgressReading& reading) {
    UpdateEnding ending;
    ending.Completed = reading.outcome != UpdateOutcome::Failed;
    ending.OutcomeText = ending.Completed ? kCompletedBox.Shown()
                                          : std::string(kFailedBox.Shown()) + reading.failureText;
    if (ending.Completed && actions_.ReadRevisionBack) {
        // The worker's thread has been joined: nothing else sends the drive a command now.
        ending.RevisionReadBack = actions_.ReadRevisionBack([this] { Repaint(); });
        readBackSentence_ =
            RevisionSentence(ending.RevisionReadBack, PackageVersionText(), UseJapanese());
    }
    if (actions_.RecordUpdate) actions_.RecordUpdate(ending);
}

// The bar and the status line stay as they are; OnUpdate resets them.
int CUpdateDlg::Failure(const std::string& text) {
    ShowBox(std::string(kFailedBox.Shown()) + text, kErrorBoxTitle, platform::MessageIcon::Stop,
            platform::MessageButtons::Ok);
    return 0;
}

void CUpdateDlg::Repaint() {
    SayWhenASignalWasRefused();
    repaint();
    InputBlocker::ProcessWaitingEvents();
}

void CUpdateDlg::SayWhenASignalWasRefused() {
    if (refused_ == nullptr || !refused_->Arrived()) return;
    std::fprintf(stderr, "%s\n", kInterruptRefused.Shown());
    std::fflush(stderr);
}

void CUpdateDlg::SetStatus(const BilingualText& text) {
    status_->setText(QString::fromUtf8(text.Shown()));
}

void CUpdateDlg::AdvanceBar() {
    progress_->setValue(std::min(progress_->value() + 1, progress_->maximum()));
}
