// The main dialog and its progress monitor on the offscreen platform, with a scripted
// worker in place of the real one and message boxes answered by the test.
#include <algorithm>
#include <chrono>
#include <csignal>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include "platform/platform.h"
#include "platform/refused_signals.h"
#include "platform/substitute/fake_clock.h"
#include "platform/substitute/fake_power.h"
#include "platform/substitute/recording_message_boxes.h"
#include "platform/substitute/worker_clock_events.h"
#include "record/history_file.h"
#include "record/record_folder.h"
#include "scripted_worker.h"
#include "scsi/exec_scsi_command.h"
#include "scsi/failure_text.h"
#include "sim/description.h"
#include "sim/sim_drive.h"
#include "sim/simulated_drive_bus.h"
#include "tests/support/capture_stderr.h"
#include "tests/support/fake_clock_time.h"
#include "tests/support/temp_folder.h"
#include "ui/color_label.h"
#include "ui/update_actions.h"
#include "ui/update_dialog.h"
#include "ui_state.h"
#include "update/exclusive_access_check.h"
#include "update/update_texts.h"
#include "update/update_worker.h"

namespace {

// Tests CUpdateDlg and its RunUpdateWithProgress monitor on the offscreen platform. DialogRig puts
// a ScriptedWorker in as the event source and counts each UpdateActions call, so the bar, status
// line and buttons can be sampled at every monitor wait. The later tests run the real worker
// against a simulated drive, with a fake clock and WorkerClockEvents. Every test starts with
// ResetProgramState, fills DriveTable and Config, and installs its services through
// platform::ScopedServices before building the dialog, because the dialog and worker read these
// globals. Message boxes are recorded instead of shown, with any answers queued beforehand.
constexpr uint32_t kEnglish = 1033;
constexpr uint32_t kJapanese = 1041;

using Step = ScriptedWorker::Step;
using platform::substitute::RecordingMessageBoxes;

// What the dialog showed at one wait of the monitor.
struct Seen {
    // The wait's timeout tells the phases apart in these tests: 20 ms is a transfer poll, 300 ms
    // the wait before the flash, 100 ms a flash poll and 1000 ms the completion.
    uint32_t timeoutMs;
    int barMax;
    int barValue;
    QString status;
    bool updateEnabled;
    bool exitEnabled;
};

// A dialog with a scripted worker, recorded boxes and counted actions.
class DialogRig {
public:
    // With workerStarts false, StartWorker reports failure without starting the script, as the
    // worker_cannot_start row needs.
    DialogRig(std::vector<Step> script, bool workerStarts = true)
        : worker_(std::move(script)), services_(Services()) {
        // checkResult is read at call time, so a test can change it after the rig is built.
        actions_.CheckBeforeUpdate = [this] {
            ++checks;
            return checkResult;
        };
        actions_.StartWorker = [this, workerStarts] {
            ++starts;
            // Because && short-circuits, the script is never started when workerStarts is false.
            return workerStarts && worker_.Start();
        };
        actions_.JoinWorker = [this] { ++joins; };
        actions_.LaunchRestartCopy = [this] { ++restarts; };
        dialog = std::make_unique<CUpdateDlg>(actions_);
        // At each monitor wait the rig records the bar, status line and both buttons before the
        // test's own hook runs, so the record shows the state the monitor left for that wait.
        worker_.onWait = [this](uint32_t timeoutMs) {
            seen.push_back(Seen{timeoutMs, dialog->Progress()->maximum(),
                                dialog->Progress()->value(), dialog->StatusLine()->text(),
                                dialog->UpdateButton()->isEnabled(),
                                dialog->ExitButton()->isEnabled()});
            if (onWait) onWait(timeoutMs);
        };
    }

    ScriptedWorker& Worker() { return worker_; }

    std::unique_ptr<CUpdateDlg> dialog;
    RecordingMessageBoxes boxes;
    std::vector<Seen> seen;
    std::function<void(uint32_t)> onWait;
    bool checkResult = true;
    // How many times each action ran; tests compare these with the expected counts.
    int checks = 0, starts = 0, joins = 0, restarts = 0;

private:
    // Starts from the real platform services and replaces only the event source, with the scripted
    // worker, and the message boxes, with the recorder.
    platform::Services Services() {
        platform::Services services = platform::Platform();
        services.Events = &worker_;
        services.Messages = &boxes;
        return services;
    }

    ScriptedWorker worker_;
    // Declared after boxes and worker_, so both are constructed before Services() takes their
    // addresses.
    platform::ScopedServices services_;
    UpdateActions actions_;
};

// Entry i gets a display text ending in "1.0" followed by i, so entry 2 of three reads "...1.02";
// count must fit a uint8_t and index DriveTable.
void SetUpDrives(int count) {
    DriveCount = static_cast<uint8_t>(count);
    for (int i = 0; i < count; ++i)
        SetField(DriveTable[i].DisplayText, "ZORVANT DVDR   ZV-314K  1.0" + std::to_string(i));
}

// ---------------------------------------------------------------- the monitor's phases

struct MonitorCase {
    const char* name;
    // The chunk count is FirmwareSize divided by BufferSize with the remainder dropped: 4*8192 by
    // 8192 gives the bar range 4, and 4096 by 8192 gives no whole chunk and so no transfer poll.
    uint32_t firmwareSize;
    uint32_t bufferSize;
    // In the table, WaitSeconds 0 is the row that expects no 100 ms flash poll before the
    // completion.
    uint8_t waitSeconds;
    // TwiceUpdate 1 is expected to widen the flash range from 150 to 350.
    uint8_t twiceUpdate;
    std::vector<Step> script;
    bool workerStarts;
    // Expected.
    int result;
    // Expected ScriptedWorker timeline: the monitor's wait timeouts in order, where 20*6 reads as
    // six 20 ms waits in a row.
    const char* timeline;
    std::vector<int> transferPositions;  // the bar during the transfer polls, in order
    int transferTop;                     // the bar's range then (0: no transfer poll)
    int flashTop;                        // the bar's range during the flash polls (0: none)
    int flashStop;                       // the furthest the bar got during them
    int secondaryStop;                   // the furthest in the secondary phase (-1: none)
    const char* failureText;             // after the failure prefix; nullptr: no box
};

// The sense text a failing step carries. The expected box text is the failure prefix, a blank
// line, then this text.
const char kSense[] = "Sense Key: 0x04 ASC: 0x44 ASCQ: 0x00";

// clang-format off
const MonitorCase kMonitorCases[] = {
    {"four_chunks", 4 * 8192, 8192, 15, 0,
     {{2, 1, 1}, {2, 2, 1}, {2, 3, 1}, {5, 4, 1}, {0, 0, 2}}, true,
     1, "20*6 300 100*4 1000", {0, 0, 1, 1, 2, 2}, 4, 150, 4, -1, nullptr},
    {"one_chunk_goes_straight_to_the_flash", 8192, 8192, 15, 0,
     {{3, 1, 1}, {0, 0, 2}}, true,
     1, "300 100*2 1000", {}, 0, 150, 2, -1, nullptr},
    {"no_whole_chunk", 4096, 8192, 15, 0,
     {{3, 1, 1}, {0, 0, 2}}, true,
     1, "300 100*2 1000", {}, 0, 150, 2, -1, nullptr},
    {"quick_success_before_the_counter_was_seen_at_the_end", 4 * 8192, 8192, 0, 0,
     {{1, 1, 1}, {0, 0, 2}}, true,
     1, "20 300 1000", {0}, 4, 0, 0, -1, nullptr},
    {"failure_during_the_transfer", 4 * 8192, 8192, 15, 0,
     {{2, 1, 1}, {0, 0, 1, kSense}}, true,
     0, "20*2", {0, 0}, 4, 0, 0, -1, kSense},
    {"failure_after_the_transfer", 2 * 8192, 8192, 15, 0,
     {{1, 1, 1}, {3, 2, 1}, {0, 2, 0, kSense}}, true,
     0, "20 300 100*2", {0}, 2, 150, 2, -1, kSense},
    {"secondary_image", 2 * 8192, 8192, 15, 0,
     {{1, 1, 1}, {3, 2, 1}, {60, 2, 4}, {0, 0, 2}}, true,
     1, "20 300 100*62 1000", {0}, 2, 150, 2, 47, nullptr},
    {"failure_during_the_secondary_image", 2 * 8192, 8192, 15, 0,
     {{1, 1, 1}, {3, 2, 1}, {3, 2, 4}, {0, 2, 0, kSense}}, true,
     0, "20 300 100*5", {0}, 2, 150, 2, 3, kSense},
    {"flash_range_150_stops_at_147", 8192, 8192, 15, 0,
     {{200, 1, 1}, {0, 0, 2}}, true,
     1, "300 100*199 1000", {}, 0, 150, 147, -1, nullptr},
    {"twice_update_range_350_stops_at_347", 8192, 8192, 15, 1,
     {{400, 1, 1}, {0, 0, 2}}, true,
     1, "300 100*399 1000", {}, 0, 350, 347, -1, nullptr},
    {"more_than_65535_chunks", 70000, 1, 15, 0,
     {{1, 1, 1}, {1, 40000, 1}, {2, 70000, 1}, {0, 0, 2}}, true,
     1, "20*2 300 100 1000", {0, 39999}, 70000, 150, 1, -1, nullptr},
    {"worker_cannot_start", 4 * 8192, 8192, 15, 0,
     {}, false,
     0, "", {}, 0, 0, 0, -1, "The update could not be started: no thread for it."},
};
// clang-format on

void PrintTo(const MonitorCase& c, std::ostream* out) { *out << c.name; }

class MonitorTest : public ::testing::TestWithParam<MonitorCase> {};

TEST_P(MonitorTest, FollowsTheWorkerThroughItsPhases) {
    const MonitorCase& c = GetParam();
    ResetProgramState(kEnglish);
    SetUpDrives(1);
    // FirmwareSize and BufferSize set the chunk count, and so the transfer bar's range;
    // more_than_65535_chunks uses 70000 one-byte chunks to expect a range of 70000.
    Config.FirmwareSize = c.firmwareSize;
    Config.BufferSize = c.bufferSize;
    Config.WaitSeconds = c.waitSeconds;
    Config.TwiceUpdate = c.twiceUpdate;
    // Cleared so that failure text left by an earlier case cannot show up in this case's box.
    LastErrorText.clear();

    DialogRig rig(c.script, c.workerStarts);
    rig.dialog->OnInitDialog();
    rig.dialog->show();
    // The table expects 1 when the script ends in success and 0 on a failure or when the worker
    // cannot start.
    EXPECT_EQ(rig.dialog->RunUpdateWithProgress(), c.result);
    EXPECT_EQ(rig.Worker().Timeline(), c.timeline);

    std::vector<int> transferPositions;
    int transferTop = 0, flashTop = 0, flashStop = 0, secondaryStop = -1;
    for (const Seen& s : rig.seen) {
        // In four_chunks the six transfer polls are expected to see the bar at 0, 0, 1, 1, 2, 2 of
        // 4.
        if (s.timeoutMs == 20) {
            transferPositions.push_back(s.barValue);
            transferTop = s.barMax;
            EXPECT_EQ(s.status, QStringLiteral(" Wait... (Transferring data)"));
        } else if (s.timeoutMs == 300) {
            // The transfer bar must be full by the wait before the flash.
            EXPECT_EQ(s.barValue, s.barMax) << "bar full before the flash";
        } else if (s.timeoutMs == 100) {
            EXPECT_EQ(s.status, QStringLiteral(" Wait... (Running Firmware upgrade procedure)"));
            // A 100 ms poll with range 50 that comes after flash polls were already seen counts
            // toward the secondary phase, unless the case's own flash range is 50. In
            // secondary_image, 60 such polls stop at 47, three short of 50, just as 199 flash
            // polls stop at 147 of 150.
            if (s.barMax == 50 && flashTop != 0 && c.flashTop != 50) {
                secondaryStop = std::max(secondaryStop, s.barValue);
            } else {
                flashTop = s.barMax;
                flashStop = std::max(flashStop, s.barValue);
            }
        } else if (s.timeoutMs == 1000) {
            EXPECT_EQ(s.status, QStringLiteral(" Firmware update is completed."));
            EXPECT_EQ(s.barValue, s.barMax) << "bar full at the end";
        }
    }
    EXPECT_EQ(transferPositions, c.transferPositions);
    EXPECT_EQ(transferTop, c.transferTop);
    EXPECT_EQ(flashTop, c.flashTop);
    EXPECT_EQ(flashStop, c.flashStop);
    EXPECT_EQ(secondaryStop, c.secondaryStop);
    // Buttons are the caller's business; the monitor only shows a failure.
    const auto boxes = rig.boxes.Boxes();
    if (c.failureText == nullptr) {
        EXPECT_TRUE(boxes.empty());
    } else {
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, std::string("Firmware update is failed.\n\n") + c.failureText);
        EXPECT_EQ(boxes[0].title, "Error - Upgrade Program");
        EXPECT_EQ(boxes[0].icon, platform::MessageIcon::Stop);
        EXPECT_EQ(boxes[0].buttons, platform::MessageButtons::Ok);
    }
}

INSTANTIATE_TEST_SUITE_P(Scenarios, MonitorTest, ::testing::ValuesIn(kMonitorCases),
                         [](const ::testing::TestParamInfo<MonitorCase>& param) {
                             // The names are already valid identifiers, so they are used as they
                             // stand.
                             return std::string(param.param.name);
                         });

// ------------------------------------------- the monitor, the worker and a simulated drive

struct ProgrammingCase {
    const char* name;
    uint32_t flashMs;  // the drive's programming time; the package waits 1 s
    // Expected.
    int result;
    // For example, 60000 ms of programming is covered by 60 one-second waits, while an hour's
    // programming ends in failure after 601.
    size_t workerWaits;       // the flash wait, then one a second while the drive programs
    const char* failureText;  // nullptr: success
};

// clang-format off
const ProgrammingCase kProgrammingCases[] = {
    {"programming_within_the_wait", 800, 1, 1, nullptr},
    {"programming_longer_than_the_wait", 60000, 1, 60, nullptr},
    {"programming_longer_than_ten_minutes", 3600000, 0, 601, "Target_Status: Check Condition"},
};
// clang-format on

void PrintTo(const ProgrammingCase& c, std::ostream* out) { *out << c.name; }

class MonitorWithDriveTest : public ::testing::TestWithParam<ProgrammingCase> {};

// The completion is shown only once the drive has ended its programming; until then, and
// up to the failure after ten minutes, the monitor stays in its flash phase.
TEST_P(MonitorWithDriveTest, CompletedOnlyOnceTheDriveHasProgrammed) {
    const ProgrammingCase& c = GetParam();
    ResetProgramState(kEnglish);
    SetUpDrives(1);
    UsePassThrough = 1;
    // A pass-through ATAPI drive with letter D, which the lock tests below also address.
    DriveTable[0].Atapi = 1;
    SetField(DriveTable[0].DriveLetter, "D");
    std::vector<uint8_t> image(4 * 8192, 0x5A);
    // Config.Image points into the vector, which lives to the end of the test and so outlasts the
    // worker, joined below.
    Config.Image = image.data();
    Config.FirmwareSize = static_cast<uint32_t>(image.size());
    Config.BufferSize = 8192;
    Config.WaitSeconds = 1;
    LastErrorText.clear();

    sim::DriveDescription description;
    description.product = "DVDR   ZV-314K  ";
    description.checkIdentity = false;
    description.flashMs = c.flashMs;
    auto drive = std::make_shared<sim::Drive>(description);
    platform::substitute::FakeClock clock;
    // The drive's programming time runs on the fake clock, so a one-hour flash passes without real
    // waiting.
    drive->UseTimeSource(std::make_shared<test_support::FakeClockTime>(clock));
    sim::SimulatedDriveBus bus({drive});
    // Monitor waits reach onMonitorWait, and the worker's waits are collected for WorkerWaits.
    platform::substitute::WorkerClockEvents events(clock);
    platform::substitute::FakePower power;
    RecordingMessageBoxes boxes;
    platform::Services services = platform::Platform();
    services.Time = &clock;
    services.Events = &events;
    services.Drives = &bus;
    services.Messages = &boxes;
    services.PowerManagement = &power;
    platform::ScopedServices scoped(services);

    UpdateActions actions;
    actions.CheckBeforeUpdate = [] { return true; };
    // The real worker functions run here, not a script.
    actions.StartWorker = [] { return StartUpdateWorker(); };
    actions.JoinWorker = [] { JoinUpdateWorker(); };
    actions.LaunchRestartCopy = [] {};
    CUpdateDlg dialog(actions);
    dialog.OnInitDialog();
    dialog.show();
    int completions = 0;
    // At the completion wait the drive must already report one finished flash; that is the proof
    // that completion is not shown while the drive still programs.
    events.onMonitorWait = [&](uint32_t timeoutMs) {
        if (timeoutMs == 100) {
            EXPECT_EQ(dialog.StatusLine()->text(),
                      QStringLiteral(" Wait... (Running Firmware upgrade procedure)"));
        }
        if (timeoutMs != 1000) return;
        ++completions;
        EXPECT_EQ(dialog.StatusLine()->text(), QStringLiteral(" Firmware update is completed."));
        EXPECT_EQ(drive->FlashCount(), 1u) << "completed while the drive still programs";
    };

    EXPECT_EQ(dialog.RunUpdateWithProgress(), c.result);
    // Joined before WorkerWaits is read, so the worker has ended and its list is final.
    JoinUpdateWorker();
    // result is 1 on success and 0 on failure, so it also gives the expected number of completion
    // waits.
    EXPECT_EQ(completions, c.result);
    const std::vector<uint32_t> waits = events.WorkerWaits();
    EXPECT_EQ(waits.size(), c.workerWaits);
    EXPECT_TRUE(std::all_of(waits.begin(), waits.end(), [](uint32_t ms) { return ms == 1000; }));
    const auto shown = boxes.Boxes();
    if (c.failureText == nullptr) {
        EXPECT_TRUE(shown.empty());
        EXPECT_EQ(drive->FlashCount(), 1u);
    } else {
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].text, std::string("Firmware update is failed.\n\n") + c.failureText);
        EXPECT_EQ(shown[0].title, "Error - Upgrade Program");
        // Programming that runs past the limit is expected never to count as a flash.
        EXPECT_EQ(drive->FlashCount(), 0u);
    }
    // The clock is declared after the drive and is destroyed first, so the drive's reference to it
    // is dropped here.
    drive->UseTimeSource(nullptr);
}

INSTANTIATE_TEST_SUITE_P(Programming, MonitorWithDriveTest, ::testing::ValuesIn(kProgrammingCases),
                         [](const ::testing::TestParamInfo<ProgrammingCase>& param) {
                             return std::string(param.param.name);
                         });

// ------------------------------------- the revision read back and the record, in the dialog

struct ReadBackCase {
    const char* name;
    uint32_t lcid;
    const char* imageRevision;  // in the image's identity block; null: none, 1.00 stays
    // Expected.
    const char* box;
    const char* statusLine;  // after the box
};

// clang-format off
const ReadBackCase kReadBackCases[] = {
    {"the_drive_reports_the_package_version", kEnglish, "1.02", "Firmware update is completed.",
     " The drive now reports firmware 1.02."},
    {"the_drive_still_reports_the_old_firmware", kEnglish, nullptr, "Firmware update is completed.",
     " The drive still reports firmware 1.00. Many drives show the new firmware only after a "
     "restart or a power cycle."},
    {"japanese", kJapanese, "1.02", "ファームウェア更新に成功しました。",
     " ドライブのファームウェアは 1.02 になりました。"},
    {"japanese_still_the_old_firmware", kJapanese, nullptr, "ファームウェア更新に成功しました。",
     " ドライブはまだファームウェア 1.00 を報告しています。多くのドライブは、再起動または電源の"
     "入れ直しの後に新しいファームウェアを報告します。"},
};
// clang-format on

void PrintTo(const ReadBackCase& c, std::ostream* out) { *out << c.name; }

class DialogReadBackTest : public ::testing::TestWithParam<ReadBackCase> {};

// The real worker and the engine's read-back against a simulated drive: the sentence takes
// the status line once the outcome box has closed, the box is the one it always was, and
// the history holds the update with what was read back.
TEST_P(DialogReadBackTest, ShowsWhatTheDriveReportsAfterTheBox) {
    const ReadBackCase& c = GetParam();
    ResetProgramState(c.lcid);
    SetUpDrives(1);
    SetField(DriveTable[0].DisplayText, "D:\\ [ZORVANT DVDR   ZV-314K   1.00]");
    // Revision is filled with its four bytes and no terminator.
    std::memcpy(DriveTable[0].Revision, "1.00", 4);
    UsePassThrough = 1;
    DriveTable[0].Atapi = 1;
    SetField(DriveTable[0].DriveLetter, "D");
    SetField(Config.Version, "1.02");
    std::vector<uint8_t> image(4 * 8192, 0x5A);
    if (c.imageRevision != nullptr) {
        // The vendor, product and revision are written at the start of the image. The rows expect
        // the simulated drive to report that revision after the flash, and the old 1.00 when no
        // such block is present.
        const std::string identity = std::string("ZORVANT DVDR   ZV-314K  ") + c.imageRevision;
        std::memcpy(image.data(), identity.data(), identity.size());
    }
    Config.Image = image.data();
    Config.FirmwareSize = static_cast<uint32_t>(image.size());
    Config.BufferSize = 8192;
    Config.WaitSeconds = 1;
    // With no restart question the outcome box has a single OK button, and LaunchRestartCopy must
    // not run.
    Config.NoRestartPrompt = 1;
    LastErrorText.clear();
    test_support::TempFolder state("zvfirm-dialog-history");
    ASSERT_FALSE(state.Path().empty());
    // The history goes into a temporary folder; the global is saved here and set back right after
    // the history is read.
    const std::string savedRecordFolder = RecordFolder;
    RecordFolder = state.Path().string();

    sim::DriveDescription description;
    description.product = "DVDR   ZV-314K  ";
    description.checkIdentity = false;
    description.flashMs = 500;
    auto drive = std::make_shared<sim::Drive>(description);
    platform::substitute::FakeClock clock;
    drive->UseTimeSource(std::make_shared<test_support::FakeClockTime>(clock));
    sim::SimulatedDriveBus bus({drive});
    platform::substitute::WorkerClockEvents events(clock);
    platform::substitute::FakePower power;
    RecordingMessageBoxes boxes;
    platform::Services services = platform::Platform();
    services.Time = &clock;
    services.Events = &events;
    services.Drives = &bus;
    services.Messages = &boxes;
    services.PowerManagement = &power;
    platform::ScopedServices scoped(services);

    // The engine's real actions, with only the check and the restart replaced.
    UpdateActions actions = EngineUpdateActions();
    actions.CheckBeforeUpdate = [] { return true; };
    actions.LaunchRestartCopy = [] { ADD_FAILURE() << "no restart without the question"; };
    CUpdateDlg dialog(actions);
    dialog.OnInitDialog();
    dialog.show();
    // While the box is up the status line still says the update is completed.
    QString statusAtTheBox;
    // Records the status line at the moment the box is shown, before the read-back sentence
    // replaces it.
    boxes.onShow = [&] { statusAtTheBox = dialog.StatusLine()->text(); };
    // The click runs the whole update, including the box, before returning; the join then makes
    // sure the worker has ended.
    dialog.UpdateButton()->click();
    JoinUpdateWorker();

    const auto shown = boxes.Boxes();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, c.box);
    EXPECT_EQ(shown[0].title, "Information - Upgrade Program");
    EXPECT_EQ(statusAtTheBox.toStdString(), c.lcid == kJapanese
                                                ? " ファームウェア更新は完了しました。"
                                                : " Firmware update is completed.");
    EXPECT_EQ(dialog.StatusLine()->text().toStdString(), c.statusLine);
    EXPECT_EQ(DriveTable[0].Updated, 1);
    EXPECT_EQ(drive->FlashCount(), 1u);

    HistoryContents history;
    std::string error;
    EXPECT_TRUE(ReadHistory(&history, &error)) << error;
    RecordFolder = savedRecordFolder;
    ASSERT_EQ(history.Records.size(), 1u);
    EXPECT_TRUE(history.Records[0].Completed);
    EXPECT_EQ(history.Records[0].OutcomeText, c.box);
    EXPECT_EQ(history.Records[0].Vendor, "ZORVANT");
    // The product is stored with its trailing blanks dropped.
    EXPECT_EQ(history.Records[0].Product, "DVDR   ZV-314K");
    EXPECT_EQ(history.Records[0].RevisionBefore, "1.00");
    EXPECT_EQ(history.Records[0].RevisionReadBack,
              c.imageRevision != nullptr ? c.imageRevision : "1.00");
    drive->UseTimeSource(nullptr);
}

INSTANTIATE_TEST_SUITE_P(Outcomes, DialogReadBackTest, ::testing::ValuesIn(kReadBackCases),
                         [](const ::testing::TestParamInfo<ReadBackCase>& param) {
                             return std::string(param.param.name);
                         });

// The boxes answered by the test, and at each box whether another program could take the
// drive then: another bus on the same lock file stands for it.
class HoldProbingBoxes final : public platform::MessageBoxes {
public:
    // other_ is a second bus that shares the lock file with the dialog's bus and stands for
    // another program.
    explicit HoldProbingBoxes(platform::DriveBus& other) : other_(other) {}
    int Show(const std::string& text, const std::string& title, platform::MessageIcon icon,
             platform::MessageButtons buttons) override {
        // At each box it tries to hold drive D through the other bus. Success means the dialog has
        // let go, and the probe releases the hold at once so that it keeps nothing.
        const bool taken = !other_.HoldExclusive('D').Refused;
        if (taken) other_.ReleaseExclusive('D');
        freeAtBox.push_back(taken);
        // Forwarded to the recorder, so answers and recorded boxes behave as elsewhere.
        return boxes.Show(text, title, icon, buttons);
    }
    RecordingMessageBoxes boxes;
    std::vector<bool> freeAtBox;

private:
    platform::DriveBus& other_;
};

// The drive is held from the checks until the worker has ended, and let go before the
// outcome's box waits for the user, whether the update succeeded or failed.
TEST(DialogHold, TheDriveIsLetGoBeforeTheOutcomeIsShown) {
    struct Case {
        const char* name;
        const char* fault;  // of the simulated drive; empty: none
        const char* box;    // the outcome box's first line
    };
    const Case cases[] = {
        {"success", "", "Firmware update is completed."},
        {"failure", "chunk 1 : sense 09/88/00", "Firmware update is failed."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetProgramState(kEnglish);
        SetUpDrives(1);
        UsePassThrough = 1;
        DriveTable[0].Atapi = 1;
        SetField(DriveTable[0].DriveLetter, "D");
        std::vector<uint8_t> image(4 * 8192, 0x5A);
        Config.Image = image.data();
        Config.FirmwareSize = static_cast<uint32_t>(image.size());
        Config.BufferSize = 8192;
        Config.WaitSeconds = 1;
        Config.NoRestartPrompt = 1;
        LastErrorText.clear();

        sim::DriveDescription description;
        description.product = "DVDR   ZV-314K  ";
        description.checkIdentity = false;
        std::string error;
        if (*c.fault != '\0') {
            // The fault is parsed from a minimal description text, and only its faults are copied
            // onto the description built here.
            std::vector<sim::DriveDescription> parsed;
            ASSERT_TRUE(sim::ParseDescription(std::string("[drive]\nfault = ") + c.fault + "\n",
                                              "test", parsed, error))
                << error;
            description.faults = parsed[0].faults;
        }
        auto drive = std::make_shared<sim::Drive>(description);
        platform::substitute::FakeClock clock;
        drive->UseTimeSource(std::make_shared<test_support::FakeClockTime>(clock));
        test_support::TempFolder folder("zvfirm-dialog-hold");
        const std::string lock = (folder.Path() / "drives.lock").string();
        sim::SimulatedDriveBus bus({drive}, lock);
        // Both buses use the same lock file, so a hold by one is expected to refuse the other.
        sim::SimulatedDriveBus otherProgram({drive}, lock);
        platform::substitute::WorkerClockEvents events(clock);
        platform::substitute::FakePower power;
        HoldProbingBoxes boxes(otherProgram);
        platform::Services services = platform::Platform();
        services.Time = &clock;
        services.Events = &events;
        services.Drives = &bus;
        services.Messages = &boxes;
        services.PowerManagement = &power;
        platform::ScopedServices scoped(services);

        // The engine's own actions, with the hold as the only check and no restart.
        UpdateActions actions = EngineUpdateActions();
        // The hold is the only check here; right after it, the other program must be refused.
        actions.CheckBeforeUpdate = [&] {
            const bool held = HoldSelectedDrive();
            EXPECT_TRUE(otherProgram.HoldExclusive('D').Refused) << "not held";
            return held;
        };
        actions.LaunchRestartCopy = [] {};
        CUpdateDlg dialog(actions);
        dialog.OnInitDialog();
        dialog.show();
        dialog.UpdateButton()->click();
        // Detached before the clock is destroyed; the clock is declared after the drive.
        drive->UseTimeSource(nullptr);

        const auto shown = boxes.boxes.Boxes();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].text.substr(0, shown[0].text.find('\n')), c.box);
        // Exactly one box, and the drive was free when it appeared.
        EXPECT_EQ(boxes.freeAtBox, std::vector<bool>{true});
    }
}

// The number of threads of this process, from /proc.
int ThreadCount() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("Threads:", 0) == 0) return std::stoi(line.substr(8));
    return -1;
}

// Ctrl+C in the terminal that started the dialog, a logout: refused while the worker runs,
// and the dialog says so on standard error with the terminal's own line, once per refusal
// it sees; the update goes on to its end.
TEST(DialogSignals, ARefusedSignalIsSaidOnStandardError) {
    // The signals are taken by one thread of their own, as the program's main does first
    // thing; a thread that existed before would not have them blocked.
    if (ThreadCount() != 1) GTEST_SKIP() << "other threads run already: " << ThreadCount();
    // Run while this is the process's only thread, as the skip above makes sure, so every later
    // thread inherits the blocked signals.
    ASSERT_TRUE(platform::TakeTerminationSignals());
    for (const uint32_t lcid : {kEnglish, kJapanese}) {
        SCOPED_TRACE(lcid);
        ResetProgramState(lcid);
        SetUpDrives(1);
        UsePassThrough = 1;
        DriveTable[0].Atapi = 1;
        SetField(DriveTable[0].DriveLetter, "D");
        std::vector<uint8_t> image(4 * 8192, 0x5A);
        Config.Image = image.data();
        Config.FirmwareSize = static_cast<uint32_t>(image.size());
        Config.BufferSize = 8192;
        Config.WaitSeconds = 1;
        LastErrorText.clear();

        sim::DriveDescription description;
        description.product = "DVDR   ZV-314K  ";
        description.checkIdentity = false;
        auto drive = std::make_shared<sim::Drive>(description);
        platform::substitute::FakeClock clock;
        drive->UseTimeSource(std::make_shared<test_support::FakeClockTime>(clock));
        sim::SimulatedDriveBus bus({drive});
        platform::substitute::WorkerClockEvents events(clock);
        platform::substitute::FakePower power;
        RecordingMessageBoxes boxes;
        platform::Services services = platform::Platform();
        services.Time = &clock;
        services.Events = &events;
        services.Drives = &bus;
        services.Messages = &boxes;
        services.PowerManagement = &power;
        platform::ScopedServices scoped(services);

        UpdateActions actions;
        actions.CheckBeforeUpdate = [] { return true; };
        actions.StartWorker = [] { return StartUpdateWorker(); };
        actions.JoinWorker = [] { JoinUpdateWorker(); };
        actions.LaunchRestartCopy = [] {};
        CUpdateDlg dialog(actions);
        dialog.OnInitDialog();
        dialog.show();
        // At the monitor's first wait: one signal of each kind, and time for the signal
        // thread to count them before the monitor polls again.
        bool sent = false;
        // At the first monitor wait, one SIGINT, SIGTERM and SIGHUP are sent to this process. The
        // 200 ms sleep gives the signal thread time to count them before the monitor polls again.
        events.onMonitorWait = [&](uint32_t) {
            if (sent) return;
            sent = true;
            for (const int signal : {SIGINT, SIGTERM, SIGHUP}) kill(getpid(), signal);
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        };
        int result = -1;
        const std::string said =
            test_support::CaptureStderr([&] { result = dialog.RunUpdateWithProgress(); });
        JoinUpdateWorker();
        drive->UseTimeSource(nullptr);

        EXPECT_TRUE(sent);
        // Result 1: the signals did not stop the update.
        EXPECT_EQ(result, 1) << said;
        const std::string line =
            std::string(update_texts::kInterruptRefused.In(lcid == kJapanese)) + "\n";
        EXPECT_NE(said.find(line), std::string::npos) << said;
        // Nothing but that line.
        std::string rest = said;
        // Every copy of the refusal line is removed, whatever the count, and nothing else may
        // remain.
        for (size_t at; (at = rest.find(line)) != std::string::npos;) rest.erase(at, line.size());
        EXPECT_EQ(rest, "") << said;
        EXPECT_EQ(drive->FlashCount(), 1u);
    }
}

// ---------------------------------------------------------------- the dialog around it

class UpdateDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetProgramState(kEnglish);
        SetUpDrives(3);
        // The window title is expected to be this text.
        SetField(Config.AppTitle, "ZV-314K Firmware Update 1.02");
        Config.FirmwareSize = 2 * 8192;
        Config.BufferSize = 8192;
        Config.WaitSeconds = 1;
    }
    // Success runs two transfer steps and a completion step; Failed carries kSense into the
    // failure box.
    static std::vector<Step> Success() { return {{1, 1, 1}, {2, 2, 1}, {0, 0, 2}}; }
    static std::vector<Step> Failed() { return {{1, 1, 1}, {0, 0, 1, kSense}}; }
};

TEST_F(UpdateDialogTest, InitialisationInBothLanguages) {
    for (const uint32_t lcid : {kEnglish, kJapanese}) {
        SCOPED_TRACE(lcid);
        Lcid = lcid;
        // A value that no initialisation would give, used to show that OnInitDialog leaves
        // SelectedDrive alone.
        SelectedDrive = 5;
        DialogRig rig(Success());
        rig.dialog->OnInitDialog();
        rig.dialog->show();
        // Made active so the initial focus on the drive list can be read.
        QApplication::setActiveWindow(rig.dialog.get());
        EXPECT_EQ(rig.dialog->windowTitle(), QStringLiteral("ZV-314K Firmware Update 1.02"));
        EXPECT_FALSE(rig.dialog->windowIcon().isNull());
        ASSERT_EQ(rig.dialog->DriveList()->count(), 3);
        // The third entry's text comes from SetUpDrives.
        EXPECT_EQ(rig.dialog->DriveList()->itemText(2),
                  QStringLiteral("ZORVANT DVDR   ZV-314K  1.02"));
        EXPECT_EQ(rig.dialog->DriveList()->currentIndex(), 0);
        EXPECT_EQ(SelectedDrive, 5);  // not set until the user chooses or updates
        EXPECT_TRUE(rig.dialog->UpdateButton()->isEnabled());
        EXPECT_TRUE(rig.dialog->ExitButton()->isEnabled());
        EXPECT_EQ(rig.dialog->focusWidget(), rig.dialog->DriveList());
        const CColorLabel* status = rig.dialog->StatusLine();
        if (lcid == kJapanese) {
            EXPECT_EQ(status->text(),
                      QString::fromUtf8(" ドライブを選択し、UPDATEボタンを押して下さい。"));
            ASSERT_NE(status->OwnFont(), nullptr);
            EXPECT_EQ(status->OwnFont()->family(), QString::fromUtf8("ＭＳ Ｐゴシック"));
        } else {
            EXPECT_EQ(status->text(),
                      QStringLiteral(" Please Select Drive and Click UPDATE Button."));
            EXPECT_EQ(status->OwnFont(), nullptr);
        }
        // No colours of its own: the dialog's.
        EXPECT_EQ(status->OnReflectedCtlColor().brush, nullptr);
    }
}

TEST_F(UpdateDialogTest, OutcomesOfAnUpdate) {
    struct Case {
        const char* name;
        uint32_t lcid;
        std::vector<Step> script;
        bool checkResult;
        uint8_t noRestartPrompt;
        // 0 means no answer is queued, as the queueing below shows.
        int answer;  // to the restart question
        // Expected.
        int starts;
        std::vector<std::string> boxTexts;
        uint8_t updated;
        bool updateEnabledAfter;
        int restarts;
        bool accepted;
    };
    const std::string completedQuestion =
        "Firmware update is completed.\n\nDo you want to restart your computer now?";
    // clang-format off
    const Case cases[] = {
        {"success, no restart", kEnglish, Success(), true, 0, platform::kIdNo, 1,
         {completedQuestion}, 1, false, 0, false},
        {"success, restart", kEnglish, Success(), true, 0, platform::kIdYes, 1,
         {completedQuestion}, 1, false, 1, true},
        {"success without the question", kEnglish, Success(), true, 1, 0, 1,
         {"Firmware update is completed."}, 1, false, 0, false},
        {"failure", kEnglish, Failed(), true, 0, 0, 1,
         {std::string("Firmware update is failed.\n\n") + kSense}, 0, true, 0, false},
        {"checks refuse", kEnglish, Success(), false, 0, 0, 0, {}, 0, true, 0, false},
        {"success in japanese", kJapanese, Success(), true, 0, platform::kIdNo, 1,
         {"ファームウェア更新は成功しました。\n\n再起動しますか？"}, 1, false, 0, false},
        {"success in japanese without the question", kJapanese, Success(), true, 1, 0, 1,
         {"ファームウェア更新に成功しました。"}, 1, false, 0, false},
        {"failure in japanese", kJapanese, Failed(), true, 0, 0, 1,
         {std::string("ファームウェア更新に失敗しました。\n\n") + kSense}, 0, true, 0, false},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Lcid = c.lcid;
        Config.NoRestartPrompt = c.noRestartPrompt;
        // Cleared so that the Updated flag from an earlier case cannot carry over.
        std::memset(DriveTable, 0, sizeof DriveTable);
        SetUpDrives(3);
        DialogRig rig(c.script);
        rig.checkResult = c.checkResult;
        if (c.answer != 0) rig.boxes.QueueAnswer(c.answer);
        rig.dialog->OnInitDialog();
        rig.dialog->show();
        // Choosing drive 1 is what sets SelectedDrive to 1.
        rig.dialog->DriveList()->setCurrentIndex(1);
        // The click runs the checks, the update and the boxes before returning.
        rig.dialog->UpdateButton()->click();

        // The checks always run once; when they refuse, the worker is never started.
        EXPECT_EQ(rig.checks, 1);
        EXPECT_EQ(rig.starts, c.starts);
        EXPECT_EQ(SelectedDrive, 1);
        std::vector<std::string> texts;
        for (const auto& box : rig.boxes.Boxes()) texts.push_back(box.text);
        EXPECT_EQ(texts, c.boxTexts);
        for (const auto& box : rig.boxes.Boxes()) {
            if (box.icon == platform::MessageIcon::Information) {
                EXPECT_EQ(box.title, "Information - Upgrade Program");
                // The completion box has only OK when the question is turned off and Yes/No when
                // it is asked.
                EXPECT_EQ(box.buttons, c.noRestartPrompt == 1 ? platform::MessageButtons::Ok
                                                              : platform::MessageButtons::YesNo);
            }
        }
        EXPECT_EQ(DriveTable[1].Updated, c.updated);
        // Only the selected drive is marked as updated.
        EXPECT_EQ(DriveTable[0].Updated, 0);
        EXPECT_EQ(rig.restarts, c.restarts);
        // Only a Yes to the restart question ends the dialog as accepted.
        EXPECT_EQ(rig.dialog->result() == QDialog::Accepted, c.accepted);
        // Whatever the outcome: the bar empty, the prompt, EXIT back, UPDATE per the drive.
        EXPECT_EQ(rig.dialog->Progress()->value(), 0);
        EXPECT_EQ(rig.dialog->StatusLine()->text(),
                  QString::fromUtf8(c.lcid == kJapanese
                                        ? " ドライブを選択し、UPDATEボタンを押して下さい。"
                                        : " Please Select Drive and Click UPDATE Button."));
        EXPECT_TRUE(rig.dialog->ExitButton()->isEnabled());
        // UPDATE comes back only if the selected drive was not updated.
        EXPECT_EQ(rig.dialog->UpdateButton()->isEnabled(), c.updateEnabledAfter);
        // During the update both buttons were disabled, and the status spoke Japanese
        // when the dialog did.
        for (const Seen& s : rig.seen) {
            EXPECT_FALSE(s.updateEnabled);
            EXPECT_FALSE(s.exitEnabled);
            if (c.lcid != kJapanese) continue;
            // In Japanese the transfer polls and the wait before the flash show the transfer text,
            // the completion wait shows the completed text, and the flash polls show the updating
            // text.
            const char* expected = s.timeoutMs == 20 || s.timeoutMs == 300
                                       ? " しばらくお待ち下さい...(ファームウェアデータ転送中)"
                                   : s.timeoutMs == 1000
                                       ? " ファームウェア更新は完了しました。"
                                       : " しばらくお待ち下さい...(ファームウェア更新中)";
            EXPECT_EQ(s.status, QString::fromUtf8(expected)) << s.timeoutMs;
        }
    }
}

TEST_F(UpdateDialogTest, UpdatedDriveKeepsUpdateDisabledAndOthersMayStillBeUpdated) {
    DialogRig rig({{1, 1, 1}, {2, 2, 1}, {0, 0, 2}});
    rig.boxes.QueueAnswer(platform::kIdNo);
    rig.dialog->OnInitDialog();
    rig.dialog->show();
    // The drive list starts at index 0, so drive 0 is the one updated.
    rig.dialog->UpdateButton()->click();
    ASSERT_EQ(DriveTable[0].Updated, 1);
    EXPECT_FALSE(rig.dialog->UpdateButton()->isEnabled());

    // Enter while UPDATE is disabled starts nothing.
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(rig.dialog.get(), &enter);
    // The check count stays at 1, so Enter reached no action.
    EXPECT_EQ(rig.checks, 1);

    rig.dialog->DriveList()->setCurrentIndex(2);
    EXPECT_EQ(SelectedDrive, 2);
    EXPECT_TRUE(rig.dialog->UpdateButton()->isEnabled());
    rig.dialog->DriveList()->setCurrentIndex(0);
    EXPECT_EQ(SelectedDrive, 0);
    // UPDATE follows the selected drive's Updated flag each time the selection changes.
    EXPECT_FALSE(rig.dialog->UpdateButton()->isEnabled());
    rig.dialog->DriveList()->setCurrentIndex(2);
    // Enter presses UPDATE for a drive not yet updated.
    QApplication::sendEvent(rig.dialog.get(), &enter);
    // A second check proves that Enter pressed UPDATE for drive 2.
    EXPECT_EQ(rig.checks, 2);
}

TEST_F(UpdateDialogTest, InputDuringTheUpdateIsDroppedNotDeferred) {
    DialogRig rig({{3, 1, 1}, {3, 2, 1}, {0, 0, 2}});
    rig.boxes.QueueAnswer(platform::kIdNo);
    rig.dialog->OnInitDialog();
    rig.dialog->show();
    int rejected = 0;
    QObject::connect(rig.dialog.get(), &QDialog::rejected, [&] { ++rejected; });
    QPushButton* exitButton = rig.dialog->ExitButton();
    bool posted = false;
    // At the first wait, events are posted rather than sent, so they sit in the queue while the
    // update runs: a click on EXIT, Escape and a close.
    rig.onWait = [&](uint32_t) {
        if (posted) return;
        posted = true;
        // A click on EXIT (enabled for the click's sake), Escape, and the close box.
        exitButton->setEnabled(true);
        const QPointF centre = QRectF(exitButton->rect()).center();
        const QPointF global = exitButton->mapToGlobal(centre);
        QCoreApplication::postEvent(
            exitButton, new QMouseEvent(QEvent::MouseButtonPress, centre, global, Qt::LeftButton,
                                        Qt::LeftButton, Qt::NoModifier));
        QCoreApplication::postEvent(
            exitButton, new QMouseEvent(QEvent::MouseButtonRelease, centre, global, Qt::LeftButton,
                                        Qt::NoButton, Qt::NoModifier));
        QCoreApplication::postEvent(
            rig.dialog.get(), new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
        QCoreApplication::postEvent(rig.dialog.get(), new QCloseEvent);
    };
    rig.dialog->UpdateButton()->click();
    ASSERT_TRUE(posted);
    // Any event that had only been deferred would be delivered now; no rejection and a
    // still-visible dialog show the events were dropped.
    QCoreApplication::processEvents();
    EXPECT_EQ(rejected, 0);
    EXPECT_TRUE(rig.dialog->isVisible());
    EXPECT_EQ(DriveTable[0].Updated, 1);
}

TEST_F(UpdateDialogTest, DoModalReturnsOkOnlyAfterTheRestartWasChosenAndWaitsForTheWorker) {
    struct Case {
        const char* name;
        int answer;
        int result;
    };
    for (const Case c :
         {Case{"yes", platform::kIdYes, 1}, Case{"no, then EXIT", platform::kIdNo, 2}}) {
        SCOPED_TRACE(c.name);
        std::memset(DriveTable, 0, sizeof DriveTable);
        SetUpDrives(1);
        DialogRig rig(Success());
        rig.boxes.QueueAnswer(c.answer);
        // Runs inside DoModal's loop: it clicks UPDATE, and if the answer No left the dialog open,
        // it then clicks EXIT.
        QTimer::singleShot(0, rig.dialog.get(), [&] {
            rig.dialog->UpdateButton()->click();
            if (rig.dialog->isVisible()) rig.dialog->ExitButton()->click();
        });
        // 1 when the restart was chosen and the dialog accepted, 2 after No and EXIT.
        EXPECT_EQ(rig.dialog->DoModal(), c.result);
        EXPECT_EQ(rig.restarts, c.answer == platform::kIdYes ? 1 : 0);
        // Joined as soon as the worker has ended (which lets the drive go before the outcome
        // box), and again as the dialog ends, whatever ran since.
        EXPECT_EQ(rig.joins, 2);
    }
}

}  // namespace
