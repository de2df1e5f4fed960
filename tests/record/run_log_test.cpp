// The support log of a run, in the program's own process: a simulated drive answers the
// commands, and the boxes go through the boxes the program's entry puts in place.
#include "record/run_log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "config/package_checksums.h"
#include "config/program_texts.h"
#include "config/program_values.h"
#include "config/update_config.h"
#include "drive/commands.h"
#include "platform/platform.h"
#include "platform/substitute/recording_message_boxes.h"
#include "record/record_folder.h"
#include "record/run_log_boxes.h"
#include "record/run_package_folder.h"
#include "record/support_log.h"
#include "scsi/drive_entry.h"
#include "scsi/drive_inquiry.h"
#include "scsi/exec_scsi_command.h"
#include "sim/description.h"
#include "sim/sim_drive.h"
#include "sim/simulated_drive_bus.h"
#include "tests/support/inquiry_data.h"
#include "tests/support/temp_folder.h"
#include "tests/support/whole_file.h"

namespace fs = std::filesystem;

namespace {

// Bytes of the image that must never reach the log, as text or as hex.
constexpr char kSecretChunk[] = "SECRET-IMAGE-BYTES";

size_t Count(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

class RunLogTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(temp_.Path().empty());
        RecordFolder = (temp_.Path() / "state" / "zvfirm").string();
        SupportLogFile.clear();
        RunPackageFolder = "/packages/zv-314k";
        Lcid = 1033;

        std::memset(&Config, 0, sizeof Config);
        std::strcpy(Config.FirmwareFileName, "FW.BIN");
        image_.assign(64, 0x5A);
        Config.Image = image_.data();
        Config.FirmwareSize = static_cast<uint32_t>(image_.size());

        std::memset(DriveTable, 0, sizeof DriveTable);
        std::strcpy(DriveTable[0].DriveLetter, "D");
        std::strcpy(DriveTable[0].DisplayText, "D:\\ [ZORVANT DVDR   ZV-314K   1.00]");
        DriveTable[0].Atapi = 1;
        const std::vector<uint8_t> inquiry =
            test_support::MakeInquiry(0x05, 0x21, "ZORVANT ", "DVDR   ZV-314K  ", "1.00");
        std::memcpy(DriveInquiry[0].Bytes, inquiry.data(), kDriveInquiryLength);
        DriveCount = 1;
        SelectedDrive = 0;
        UsePassThrough = 1;

        sim::DriveDescription drive;
        drive.product = "DVDR   ZV-314K  ";
        drive.medium = sim::Medium::Loaded;
        sim::Fault notReady;
        notReady.trigger = sim::FaultTrigger::Opcode;
        notReady.code = 0x00;
        notReady.ordinal = 1;
        notReady.sense = {0x02, 0x04, 0x07};
        drive.faults.push_back(notReady);
        bus_ = std::make_unique<sim::SimulatedDriveBus>(
            std::vector<std::shared_ptr<sim::Drive>>{std::make_shared<sim::Drive>(drive)});
        services_ = platform::Platform();
        services_.Drives = bus_.get();
        services_.Messages = &boxes_;
    }
    void TearDown() override {
        std::memset(&Config, 0, sizeof Config);
        RecordFolder.clear();
        SupportLogFile.clear();
        RunPackageFolder.clear();
    }

    std::vector<fs::path> Logs() const {
        std::vector<fs::path> logs;
        if (!fs::exists(RecordFolder)) return logs;
        for (const auto& entry : fs::directory_iterator(RecordFolder)) logs.push_back(entry.path());
        return logs;
    }

    test_support::TempFolder temp_{"zvfirm-run-log"};
    std::vector<uint8_t> image_;
    std::unique_ptr<sim::SimulatedDriveBus> bus_;
    platform::substitute::RecordingMessageBoxes shown_;
    RunLogBoxes boxes_{shown_};
    platform::Services services_;
};

// Everything a support request needs, in the order it happened; the image's bytes never.
TEST_F(RunLogTest, HoldsTheDriveTheCommandsAndTheBoxesOfTheRun) {
    const platform::ScopedServices scoped(services_);
    const DriveEntry& entry = DriveTable[0];
    {
        RunLog log(RunKind::Update, "[drive]\nvendor = ZORVANT\nrevision = 1.00\n");
        EXPECT_NE(InstalledCommandTrace(), nullptr);
        EXPECT_EQ(TestUnitReady(entry), kScsiTargetError);
        EXPECT_EQ(TestUnitReady(entry), kScsiOk);
        WriteBuffer(entry, reinterpret_cast<const uint8_t*>(kSecretChunk), sizeof kSecretChunk, 0,
                    0x04, 0);
        platform::ShowMessage("Firmware update is failed.\n\nTarget_Status: Check Condition",
                              kErrorBoxTitle, platform::MessageIcon::Stop,
                              platform::MessageButtons::Ok);
        log.SetOutcome(RunOutcome::Failed);
    }
    EXPECT_EQ(InstalledCommandTrace(), nullptr) << "the trace outlived its run";
    // A box after the run is not the run's.
    platform::ShowMessage("later", kInformationBoxTitle, platform::MessageIcon::Information,
                          platform::MessageButtons::Ok);
    EXPECT_EQ(shown_.Boxes().size(), 2u) << "every box is still shown";

    const std::vector<fs::path> logs = Logs();
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_EQ(CurrentRunLogPath(), logs[0].string());
    const std::string text = test_support::ReadWhole(logs[0]);
    SCOPED_TRACE(text);

    EXPECT_EQ(text.rfind("zvfirm support log\nversion: zvfirm ", 0), 0u);
    EXPECT_NE(text.find("\nrun: update\n"), std::string::npos);
    EXPECT_NE(text.find("\npackage folder: /packages/zv-314k\n"), std::string::npos);
    EXPECT_NE(text.find("\nsha256 " + Sha256Hex(image_.data(), image_.size()) + "  FW.BIN\n"),
              std::string::npos);
    EXPECT_NE(text.find("\ndrive 0: D:\\ [ZORVANT DVDR   ZV-314K   1.00]\n"), std::string::npos);
    EXPECT_NE(text.find("\ninquiry: vendor \"ZORVANT \" product \"DVDR   ZV-314K  \" revision "
                        "\"1.00\" byte 3 0x21\n"),
              std::string::npos);
    EXPECT_NE(text.find("\nnode: drive D: (simulated)\n"), std::string::npos);
    EXPECT_NE(text.find("\ntransport: pass-through (SG_IO)\n"), std::string::npos);
    EXPECT_NE(text.find("\nsimulated-drive description:\n[drive]\nvendor = ZORVANT\nrevision = "
                        "1.00\nend of simulated-drive description\n"),
              std::string::npos);

    // Three commands, the first with the drive's sense, in the order sent.
    EXPECT_EQ(Count(text,
                    "  TEST UNIT READY  cdb 00 00 00 00 00 00 00 00 00 00 00 00  none 0 "
                    "bytes  status 02  sense 70 00 02 00 00 00 00 0a 00 00 00 00 04 07  "
                    "result 4  took "),
              1u);
    EXPECT_EQ(Count(text,
                    "  TEST UNIT READY  cdb 00 00 00 00 00 00 00 00 00 00 00 00  none 0 "
                    "bytes  status 00  result 0  took "),
              1u);
    EXPECT_EQ(Count(text, "  WRITE BUFFER  cdb 3b 04 00 00 00 00 00 00 13 00 00 00  out 19 bytes"),
              1u);
    EXPECT_LT(text.find("TEST UNIT READY"), text.find("WRITE BUFFER"));
    EXPECT_EQ(text.find("SECRET"), std::string::npos);
    EXPECT_EQ(text.find("53 45 43 52 45 54"), std::string::npos);

    // The box where it appeared, and in the footer with its exact text.
    EXPECT_LT(text.find("WRITE BUFFER"), text.find(" s  box 1 shown: [Error - Upgrade Program]\n"));
    const std::string footer =
        "outcome: failed\n"
        "box 1: [Error - Upgrade Program] icon=stop buttons=ok answer=ok\n"
        "Firmware update is failed.\n\nTarget_Status: Check Condition\n\n"
        "end of log\n";
    ASSERT_GE(text.size(), footer.size());
    EXPECT_EQ(text.substr(text.size() - footer.size()), footer);
    EXPECT_EQ(text.find("later"), std::string::npos);
}

// A log that cannot be made: one line on standard error in the user's language, no trace,
// and the run's commands and boxes go on as without a log.
TEST_F(RunLogTest, ALogThatCannotBeMadeIsOneLineAndNothingMore) {
    struct Case {
        const char* name;
        uint32_t lcid;
        const char* start;
        const char* end;
    };
    // clang-format off
    const Case cases[] = {
        {"English", 1033, "zvfirm: the support log could not be written (",
         "); zvfirm goes on without it.\n"},
        {"Japanese", 1041, "zvfirm: サポートログを書き込めませんでした（", "）。ログなしで続けます。\n"},
    };
    // clang-format on
    // A file where the records' folder would have to be made: no one can make it, root neither.
    test_support::WriteWhole(temp_.Path() / "state", "a file, not a folder\n");
    const platform::ScopedServices scoped(services_);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Lcid = c.lcid;
        testing::internal::CaptureStderr();
        {
            RunLog log(RunKind::Update);
            EXPECT_EQ(InstalledCommandTrace(), nullptr);
            // Answered by the drive (the first time with its scripted sense).
            const ScsiResult sent = TestUnitReady(DriveTable[0]);
            EXPECT_TRUE(sent == kScsiOk || sent == kScsiTargetError) << sent;
            platform::ShowMessage("refused", kErrorBoxTitle, platform::MessageIcon::Stop,
                                  platform::MessageButtons::Ok);
            log.SetOutcome(RunOutcome::NotStarted);
        }
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(said.rfind(c.start, 0), 0u) << said;
        ASSERT_GE(said.size(), std::strlen(c.end));
        EXPECT_EQ(said.substr(said.size() - std::strlen(c.end)), c.end) << said;
        EXPECT_EQ(Count(said, "\n"), 1u) << said;
        EXPECT_NE(said.find("state"), std::string::npos) << "names the folder: " << said;
    }
    EXPECT_EQ(shown_.Boxes().size(), 2u);
}

// --log FILE: the dialog's later runs add their logs to the file the first one made.
TEST_F(RunLogTest, TheNamedFileTakesEveryRunOfTheProcess) {
    SupportLogFile = (temp_.Path() / "support.log").string();
    const platform::ScopedServices scoped(services_);
    for (const RunOutcome outcome : {RunOutcome::NotStarted, RunOutcome::Completed}) {
        RunLog log(RunKind::Update);
        TestUnitReady(DriveTable[0]);
        log.SetOutcome(outcome);
    }
    EXPECT_EQ(CurrentRunLogPath(), SupportLogFile);
    EXPECT_TRUE(Logs().empty()) << "nothing in the records' folder";
    const std::string text = test_support::ReadWhole(SupportLogFile);
    EXPECT_EQ(Count(text, "zvfirm support log\n"), 2u) << text;
    EXPECT_EQ(Count(text, "  TEST UNIT READY  "), 2u) << text;
    EXPECT_LT(text.find("outcome: not started"), text.find("outcome: completed\n")) << text;
    EXPECT_EQ(Count(text, "end of log\n"), 2u) << text;
}

// The dry run says so in the header, and its verdict, a line on the terminal, is kept.
TEST_F(RunLogTest, ADryRunKeepsItsVerdict) {
    const platform::ScopedServices scoped(services_);
    {
        RunLog log(RunKind::DryRun);
        log.SetOutcome(RunOutcome::Completed,
                       "zvfirm: the update would run to its end with this plan.\n");
    }
    const std::vector<fs::path> logs = Logs();
    ASSERT_EQ(logs.size(), 1u);
    const std::string text = test_support::ReadWhole(logs[0]);
    EXPECT_NE(text.find("\nrun: dry run (commands that change the drive are answered by zvfirm "
                        "and not sent)\n"),
              std::string::npos)
        << text;
    const std::string footer =
        "outcome: the update would run to its end\n"
        "said on the terminal:\n"
        "zvfirm: the update would run to its end with this plan.\n"
        "end of log\n";
    ASSERT_GE(text.size(), footer.size());
    EXPECT_EQ(text.substr(text.size() - footer.size()), footer);
}

// A full disk: the write fails, nothing more is tried, and the failure is kept to be said.
TEST(SupportLogTest, AFullDiskStopsTheLogNotTheCaller) {
    const int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
    if (full < 0) GTEST_SKIP() << "no /dev/full";
    SupportLog log(full, true, "/dev/full", true);
    log.Write("zvfirm support log\n");
    const std::string failure = log.Failure();
    EXPECT_NE(failure, "");
    log.Write("more\n");
    EXPECT_EQ(log.Failure(), failure);
}

// A TEST UNIT READY that took a quarter of a millisecond, for the lines of the log tests.
TracedCommand TestUnitReadyEnded(const std::chrono::steady_clock::time_point ended) {
    static const uint8_t cdb[6] = {};
    static const CommandStatusRecord status{};
    return TracedCommand{
        cdb, 6, kDirNone, 0, kScsiOk, &status, ended - std::chrono::microseconds(250), ended};
}

size_t LinesIn(const std::string& text) {
    return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
}

// A new file for a support log, open for writing.
class NewLogFile : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(temp_.Path().empty());
        path = (temp_.Path() / "run.log").string();
        fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
    }
    test_support::TempFolder temp_{"zvfirm-support-log"};
    std::string path;
    int fd = -1;  // owned by the log the test makes
};

// The lines of commands that have ended reach the file on their own, while the next
// command still runs (a drive programming its flash can take minutes): a process killed
// then keeps them.
TEST_F(NewLogFile, KeptLinesReachTheFileWhileNoOtherCommandEnds) {
    SupportLog log(fd, true, path, true);
    log.Write("header\n");
    for (int i = 0; i < 3; ++i) log.Ended(TestUnitReadyEnded(std::chrono::steady_clock::now()));
    // Generous: the lines are due kLineDelay after the first of them.
    std::string text;
    for (int wait = 0; wait < 500 && LinesIn(text) < 4; ++wait) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        text = test_support::ReadWhole(path);
    }
    EXPECT_EQ(LinesIn(text), 4u) << text;
    EXPECT_EQ(text.rfind("header\n", 0), 0u) << text;
    EXPECT_EQ(log.Failure(), "");
}

// Lines, boxes and the footer reach the file in the order they came, whichever thread
// writes them, also when more lines than a batch come in a row.
TEST_F(NewLogFile, TextComesOutInTheOrderItCame) {
    const size_t manyLines = SupportLog::kLineBatch * 2 + 5;  // more than a batch holds
    {
        SupportLog log(fd, true, path, true);
        log.Write("header\n");
        log.Ended(TestUnitReadyEnded(std::chrono::steady_clock::now()));
        log.Write("box\n");
        for (size_t i = 0; i < manyLines; ++i)
            log.Ended(TestUnitReadyEnded(std::chrono::steady_clock::now()));
        log.Write("footer\n");
    }
    const std::string text = test_support::ReadWhole(path);
    std::vector<std::string> lines;
    for (size_t at = 0; at < text.size();) {
        const size_t end = text.find('\n', at);
        lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    ASSERT_EQ(lines.size(), manyLines + 4);
    EXPECT_EQ(lines[0], "header");
    EXPECT_NE(lines[1].find("TEST UNIT READY"), std::string::npos) << lines[1];
    EXPECT_EQ(lines[2], "box");
    for (size_t i = 3; i < manyLines + 3; ++i)
        ASSERT_NE(lines[i].find("TEST UNIT READY"), std::string::npos) << i << ": " << lines[i];
    EXPECT_EQ(lines.back(), "footer");
}

}  // namespace
