// The update on the terminal against a simulated drive on virtual time: what it prints when
// the drive programs its flash for longer than the package waits, and the outcome boxes'
// texts in both languages.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

#include <fcntl.h>
#include <unistd.h>

#include "app/package_folder_files.h"
#include "cli/command_line.h"
#include "cli/terminal_message_boxes.h"
#include "cli/terminal_program.h"
#include "config/image_buffers.h"
#include "platform/linux/linux_platform.h"
#include "platform/platform.h"
#include "platform/substitute/fake_clock.h"
#include "platform/substitute/fake_power.h"
#include "platform/substitute/fake_system_info.h"
#include "platform/substitute/worker_clock_events.h"
#include "record/history_file.h"
#include "record/record_folder.h"
#include "sim/description.h"
#include "sim/sim_drive.h"
#include "sim/simulated_drive_bus.h"
#include "tests/support/capture_stderr.h"
#include "tests/support/fake_clock_time.h"
#include "tests/support/temp_folder.h"

namespace {

using test_support::CaptureStderr;

struct TerminalCase {
    const char* name;
    uint32_t lcid;
    uint32_t flashMs;     // the drive's programming; the package waits 1 s
    const char* restart;  // USE RESTART
    // Expected.
    int status;
    const char* box;  // the outcome box as printed
    uint32_t flashes;
    // The revision in the image's identity block; null: the image has none, and the drive
    // keeps reporting 1.00.
    const char* imageRevision;
    // Printed after a completed update's box (the package's VERSION is 1.02); null: none.
    const char* sentence;
};

// clang-format off
const TerminalCase kCases[] = {
    {"programming_longer_than_the_wait", 1033, 60000, "NO", 0,
     "Information - Upgrade Program\nFirmware update is completed.\n\n", 1,
     "1.02", "The drive now reports firmware 1.02.\n"},
    {"programming_longer_than_ten_minutes", 1033, 3600000, "NO", 1,
     "Error - Upgrade Program\nFirmware update is failed.\n\nTarget_Status: Check Condition\n\n", 0,
     "1.02", nullptr},
    // The success box's own text, as the dialog shows it, not the status line's.
    {"japanese_success_without_the_question", 1041, 500, "NO", 0,
     "Information - Upgrade Program\nファームウェア更新に成功しました。\n\n", 1,
     "1.02", "ドライブのファームウェアは 1.02 になりました。\n"},
    {"japanese_success_with_the_restart_left_to_the_user", 1041, 500, "YES", 0,
     "Information - Upgrade Program\nファームウェア更新に成功しました。\n"
     "新しいファームウェアを使うには、コンピューターを再起動して下さい。\n\n", 1,
     nullptr, "ドライブはまだファームウェア 1.00 を報告しています。多くのドライブは、再起動または"
              "電源の入れ直しの後に新しいファームウェアを報告します。\n"},
    {"japanese_programming_longer_than_ten_minutes", 1041, 3600000, "NO", 1,
     "Error - Upgrade Program\nファームウェア更新に失敗しました。\n\nTarget_Status: Check Condition\n\n", 0,
     nullptr, nullptr},
    // A drive that shows its new firmware only after a restart: the outcome stands.
    {"success_the_drive_still_reports_the_old_firmware", 1033, 500, "NO", 0,
     "Information - Upgrade Program\nFirmware update is completed.\n\n", 1,
     nullptr, "The drive still reports firmware 1.00. Many drives show the new firmware only "
              "after a restart or a power cycle.\n"},
};
// clang-format on

void PrintTo(const TerminalCase& c, std::ostream* out) { *out << c.name; }

class TerminalUpdate : public ::testing::TestWithParam<TerminalCase> {};

TEST_P(TerminalUpdate, EndsOnlyOnceTheDriveHasProgrammed) {
    const TerminalCase& c = GetParam();
    test_support::TempFolder folder("zvfirm-terminal-update");
    ASSERT_FALSE(folder.Path().empty());
    folder.Write("zorvfirm.ini",
                 "[UPGRADEINFORMATION]\r\nINQUIRY=ZORVANT DVDR   ZV-314K  ;\r\nVERSION=1.02\r\n"
                 "FIRMWAREFILENAME=FW.BIN\r\nFIRMWAREFILESIZE=65536\r\nBUFFERSIZE=16384\r\n"
                 "[OPTION]\r\nUPDATE WAIT TIME=1\r\nUSE RESTART=" +
                     std::string(c.restart) + "\r\n");
    std::string image(65536, '\x5A');
    // The identity block: at 0 in an image too small to hold it at 0x10000.
    if (c.imageRevision != nullptr)
        image.replace(0, 28, std::string("ZORVANT DVDR   ZV-314K  ") + c.imageRevision);
    folder.Write("FW.BIN", image);
    const std::string savedRecordFolder = RecordFolder;
    RecordFolder = (folder.Path() / "state").string();

    sim::DriveDescription description;
    description.product = "DVDR   ZV-314K  ";
    description.checkIdentity = false;
    description.flashMs = c.flashMs;
    auto drive = std::make_shared<sim::Drive>(description);
    platform::substitute::FakeClock clock;
    drive->UseTimeSource(std::make_shared<test_support::FakeClockTime>(clock));
    sim::SimulatedDriveBus bus({drive});
    platform::substitute::WorkerClockEvents events(clock);
    platform::substitute::FakePower power;
    platform::substitute::FakeSystemInfo system;
    system.Lcid = c.lcid;
    PackageFolderFiles files(platform::linux_os::LinuxFiles(), folder.Path().string());
    platform::Services services = platform::Platform();
    services.Drives = &bus;
    services.Files = &files;
    // The boxes the program's entry chooses for a terminal mode, answered by --yes.
    TerminalMessageBoxes boxes(stderr, nullptr, true, c.lcid == 1041);
    services.Messages = &boxes;
    services.Time = &clock;
    services.Events = &events;
    services.PowerManagement = &power;
    services.System = &system;
    platform::ScopedServices scoped(services);

    CommandLine line;
    line.Mode = CommandMode::Update;
    line.Drive = 0;
    line.Yes = true;
    int status = -1;
    const std::string said = CaptureStderr([&] { status = RunTerminalMode(line); });
    ReleaseEpsImage();

    EXPECT_EQ(status, c.status) << said;
    const size_t box = said.find(c.box);
    EXPECT_NE(box, std::string::npos) << said;
    // What the drive reports now, right after the box; nothing after a failure.
    if (c.sentence != nullptr) {
        EXPECT_EQ(said.find(c.sentence), box + std::strlen(c.box)) << said;
    } else {
        EXPECT_EQ(said.find("firmware 1.0"), std::string::npos) << said;
        EXPECT_EQ(said.find("ファームウェア 1.0"), std::string::npos) << said;
    }
    // The update's record, with the revision read back.
    HistoryContents history;
    std::string error;
    EXPECT_TRUE(ReadHistory(&history, &error)) << error;
    RecordFolder = savedRecordFolder;
    ASSERT_EQ(history.Records.size(), 1u);
    const HistoryRecord& record = history.Records[0];
    EXPECT_EQ(record.Completed, c.status == 0);
    EXPECT_EQ(record.RevisionBefore, "1.00");
    EXPECT_EQ(record.PackageVersion, "1.02");
    EXPECT_EQ(record.Vendor, "ZORVANT");
    EXPECT_EQ(record.Product, "DVDR   ZV-314K");
    EXPECT_EQ(record.Node, "D:");
    EXPECT_EQ(record.RevisionReadBack, c.status != 0 ? std::nullopt
                                       : c.imageRevision != nullptr
                                           ? std::optional<std::string>(c.imageRevision)
                                           : std::optional<std::string>("1.00"));
    // Read on the drive's own (virtual) clock: without it the drive would compare the end
    // of its programming with the machine's clock.
    EXPECT_EQ(drive->FlashCount(), c.flashes);
    drive->UseTimeSource(nullptr);
    // The flash phase lasted as long as the drive programmed, and never ended early.
    const std::string running = c.lcid == 1041 ? "しばらくお待ち下さい...(ファームウェア更新中)"
                                               : "Wait... (Running Firmware upgrade procedure)";
    const size_t finished = said.find("100% " + running);
    EXPECT_EQ(finished != std::string::npos, c.status == 0) << said;
    // The worker's waits: the package's second, then one a second while the drive said it
    // was programming, up to the limit.
    const size_t waits = c.status == 0 ? std::max<size_t>(1, c.flashMs / 1000) : 601;
    EXPECT_EQ(events.WorkerWaits(), std::vector<uint32_t>(waits, 1000));
}

INSTANTIATE_TEST_SUITE_P(Programming, TerminalUpdate, ::testing::ValuesIn(kCases),
                         [](const auto& param) { return std::string(param.param.name); });

// ------------------------------------------------------------- the drive's exclusive hold

// The terminal's boxes, and at each box whether another holder could take the drive then:
// another bus on the same lock file stands for a second program (the simulated bus refuses
// it as it would refuse another process).
class HoldProbingBoxes final : public platform::MessageBoxes {
public:
    HoldProbingBoxes(platform::MessageBoxes& shown, platform::DriveBus& other)
        : shown_(shown), other_(other) {}
    int Show(const std::string& text, const std::string& title, platform::MessageIcon icon,
             platform::MessageButtons buttons) override {
        const bool taken = !other_.HoldExclusive('D').Refused;
        if (taken) other_.ReleaseExclusive('D');
        freeAtBox.push_back(text.substr(0, text.find('\n')) + (taken ? ": free" : ": held"));
        return shown_.Show(text, title, icon, buttons);
    }
    std::vector<std::string> freeAtBox;

private:
    platform::MessageBoxes& shown_;
    platform::DriveBus& other_;
};

struct HoldCase {
    const char* name;
    const char* revision;  // the drive's; the package is 1.02
    bool yes;              // --yes
    // Expected.
    int status;
    std::vector<std::string> boxes;  // each box's first line and whether the drive was free
};

// clang-format off
const HoldCase kHoldCases[] = {
    {"completed_update", "1.00", true, 0, {"Firmware update is completed.: free"}},
    {"later_version_answered_no", "1.06", false, 1,
     {"Drive has later version of firmware than this program. Please : held"}},
    {"later_version_answered_yes", "1.06", true, 0,
     {"Drive has later version of firmware than this program. Please : held",
      "Firmware update is completed.: free"}},
};
// clang-format on

void PrintTo(const HoldCase& c, std::ostream* out) { *out << c.name; }

class TerminalHold : public ::testing::TestWithParam<HoldCase> {};

// The drive is held from the checks to the end of the worker, and let go before the outcome
// box (which may wait for the terminal) or as soon as a later check refuses: the process
// that goes on running no longer keeps it from other programs.
TEST_P(TerminalHold, TheDriveIsLetGoOnceTheUpdateHasEnded) {
    const HoldCase& c = GetParam();
    test_support::TempFolder folder("zvfirm-terminal-hold");
    ASSERT_FALSE(folder.Path().empty());
    folder.Write("zorvfirm.ini",
                 "[UPGRADEINFORMATION]\r\nINQUIRY=ZORVANT DVDR   ZV-314K  ;\r\nVERSION=1.02\r\n"
                 "FIRMWAREFILENAME=FW.BIN\r\nFIRMWAREFILESIZE=65536\r\nBUFFERSIZE=16384\r\n"
                 "[OPTION]\r\nUPDATE WAIT TIME=1\r\nUSE RESTART=NO\r\n");
    folder.Write("FW.BIN", std::string(65536, '\x5A'));

    sim::DriveDescription description;
    description.product = "DVDR   ZV-314K  ";
    description.revision = c.revision;
    description.checkIdentity = false;
    auto drive = std::make_shared<sim::Drive>(description);
    platform::substitute::FakeClock clock;
    drive->UseTimeSource(std::make_shared<test_support::FakeClockTime>(clock));
    const std::string lock = (folder.Path() / "drives.lock").string();
    sim::SimulatedDriveBus bus({drive}, lock);
    sim::SimulatedDriveBus otherProgram({drive}, lock);
    platform::substitute::WorkerClockEvents events(clock);
    platform::substitute::FakePower power;
    platform::substitute::FakeSystemInfo system;
    PackageFolderFiles files(platform::linux_os::LinuxFiles(), folder.Path().string());
    TerminalMessageBoxes terminal(stderr, nullptr, c.yes, false);
    HoldProbingBoxes boxes(terminal, otherProgram);
    platform::Services services = platform::Platform();
    services.Drives = &bus;
    services.Files = &files;
    services.Messages = &boxes;
    services.Time = &clock;
    services.Events = &events;
    services.PowerManagement = &power;
    services.System = &system;
    platform::ScopedServices scoped(services);

    CommandLine line;
    line.Mode = CommandMode::Update;
    line.Drive = 0;
    line.Yes = c.yes;
    int status = -1;
    const std::string said = CaptureStderr([&] { status = RunTerminalMode(line); });
    ReleaseEpsImage();
    drive->UseTimeSource(nullptr);

    EXPECT_EQ(status, c.status) << said;
    EXPECT_EQ(boxes.freeAtBox, c.boxes) << said;
    // And after the run, while the bus that held it still exists.
    EXPECT_FALSE(otherProgram.HoldExclusive('D').Refused);
}

INSTANTIATE_TEST_SUITE_P(Hold, TerminalHold, ::testing::ValuesIn(kHoldCases),
                         [](const auto& param) { return std::string(param.param.name); });

}  // namespace
