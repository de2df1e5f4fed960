// The dry run against a simulated drive: it sends nothing that changes the drive, and the
// plan it prints is the command sequence that the real update of the same package then
// sends to the same drive.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "app/package_folder_files.h"
#include "cli/command_line.h"
#include "cli/terminal_message_boxes.h"
#include "cli/terminal_program.h"
#include "config/image_buffers.h"
#include "platform/linux/linux_platform.h"
#include "platform/platform.h"
#include "sim/description.h"
#include "sim/sim_drive.h"
#include "sim/simulated_drive_bus.h"
#include "tests/support/temp_folder.h"

namespace fs = std::filesystem;

namespace {

using Cdb = std::vector<uint8_t>;

// Standard output of `run`, taken from file descriptor 1.
template <typename Run>
std::string CaptureStdout(Run run) {
    // Flushing before the swap sends text that is already buffered to the real output. The flush
    // after `run` pushes the captured text into the file before descriptor 1 is put back. mkstemp
    // replaces the XXXXXX of `path` with a unique name and opens that file.
    std::fflush(stdout);
    char path[] = "/tmp/zvfirm-stdout-XXXXXX";
    const int file = mkstemp(path);
    // dup keeps the original standard output as `saved`; dup2 then points descriptor 1 at the
    // temporary file until it is restored below.
    const int saved = dup(1);
    dup2(file, 1);
    run();
    std::fflush(stdout);
    dup2(saved, 1);
    close(saved);
    close(file);
    // The file is read back whole after both descriptors are closed, then removed, so each capture
    // leaves no file behind.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    std::remove(path);
    return text.str();
}

// The command blocks of the plan's lines ("[3b 04 ...]"), waits left out.
std::vector<Cdb> PlannedCommands(const std::string& plan, size_t* readsSent) {
    // Only lines beginning with "sent " or "not sent " count. A "not sent " line never begins with
    // "sent ", so `readsSent` counts just the commands the dry run let reach the drive, while both
    // kinds go into the returned list in plan order.
    std::vector<Cdb> commands;
    *readsSent = 0;
    std::istringstream lines(plan);
    std::string line;
    while (std::getline(lines, line)) {
        const bool sent = line.rfind("sent ", 0) == 0;
        if (!sent && line.rfind("not sent ", 0) != 0) continue;
        if (sent) ++*readsSent;
        // The last '[' on the line and the next ']' bound the block, read as hex, so "... [28 00
        // 01]" gives {0x28, 0x00, 0x01}. A line without both brackets is dropped from the list,
        // but it was already counted in `readsSent` if it began with "sent ".
        const size_t open = line.rfind('[');
        const size_t close = line.find(']', open);
        if (open == std::string::npos || close == std::string::npos) continue;
        std::istringstream bytes(line.substr(open + 1, close - open - 1));
        Cdb cdb;
        unsigned value;
        while (bytes >> std::hex >> value) cdb.push_back(static_cast<uint8_t>(value));
        commands.push_back(cdb);
    }
    return commands;
}

// Opcodes 0x3B, 0x1B and 0xF0 are the ones this test treats as changing the drive. An empty
// command block counts as well.
bool ChangesTheDrive(const Cdb& cdb) {
    return cdb.empty() || cdb[0] == 0x3B || cdb[0] == 0x1B || cdb[0] == 0xF0;
}

// `name` becomes each test's suffix through the lambda at the end of INSTANTIATE_TEST_SUITE_P, so
// it must be a valid test name.
struct PlanCase {
    const char* name;
    std::string drive;    // lines of the [drive] section
    std::string options;  // lines of the [OPTION] section
    std::string extra;    // more lines of the [UPGRADEINFORMATION] section
};

class DryRun : public ::testing::TestWithParam<PlanCase> {
protected:
    // An empty path from TempFolder stops the test here, before any package file is written.
    void SetUp() override {
        ASSERT_FALSE(temp_.Path().empty());
        folder_ = temp_.Path();
    }
    test_support::TempFolder temp_{"zvfirm-dry-run"};
    fs::path folder_;
};

TEST_P(DryRun, PlansExactlyWhatTheUpdateSendsAndSendsNoneOfIt) {
    const PlanCase& c = GetParam();
    {
        // The enclosing block closes these streams, flushing the ini and images before the program
        // reads the folder. `extra` is written before "[OPTION]" so its lines stay in
        // [UPGRADEINFORMATION].
        std::ofstream ini(folder_ / "zorvfirm.ini", std::ios::binary);
        ini << "[UPGRADEINFORMATION]\r\nINQUIRY=ZORVANT DVDR   ZV-314K  ;\r\nVERSION=1.02\r\n"
               "FIRMWAREFILENAME=FW.BIN\r\nFIRMWAREFILESIZE=65536\r\nBUFFERSIZE=16384\r\n"
            << c.extra << "[OPTION]\r\nUPDATE WAIT TIME=0\r\n"
            << c.options;
        // The image sizes agree with the ini: 65536 bytes for FIRMWAREFILESIZE, and EPS.BIN's size
        // for the EPS FIRMWAREFILESIZE that only the SecondaryImage case adds.
        std::ofstream(folder_ / "FW.BIN", std::ios::binary) << std::string(65536, '\x5A');
        std::ofstream(folder_ / "EPS.BIN", std::ios::binary) << std::string(0x3400 + 512, '\x3C');
    }
    std::vector<sim::DriveDescription> descriptions;
    std::string error;
    // flash_ms = 0 and check_identity = no come first and the case's drive lines follow.
    // descriptions[0] below relies on the parse yielding at least one drive.
    ASSERT_TRUE(
        sim::ParseDescription("[drive]\nvendor = ZORVANT\nproduct = \"DVDR   ZV-314K\"\n"
                              "flash_ms = 0\ncheck_identity = no\n" +
                                  c.drive,
                              "test.sim", descriptions, error))
        << error;
    auto drive = std::make_shared<sim::Drive>(descriptions[0]);
    // The bus holds only this drive, so Drive = 0 picks it. `drive` stays shared so its log and
    // flash count can be read after each run.
    sim::SimulatedDriveBus bus({drive});
    PackageFolderFiles files(platform::linux_os::LinuxFiles(), folder_.string());
    platform::Services services = platform::Platform();
    services.Drives = &bus;
    services.Files = &files;
    // The boxes the program's entry chooses for a terminal mode, answered by --yes.
    TerminalMessageBoxes boxes(stderr, nullptr, true, false);
    services.Messages = &boxes;
    // `scoped` is declared after bus, files and boxes, whose addresses `services` holds, so it is
    // destroyed before any of them.
    platform::ScopedServices scoped(services);

    CommandLine line;
    line.Drive = 0;
    // Yes lets both runs pass the program's questions without input.
    line.Yes = true;

    line.Mode = CommandMode::DryRun;
    int status = -1;
    // The program keeps the secondary image to its end; these runs share one process.
    const std::string plan = CaptureStdout([&] { status = RunTerminalMode(line); });
    ReleaseEpsImage();
    EXPECT_EQ(status, 0) << plan;
    // A copy of the log as it stands after the dry run. The update appends to the same log, and
    // the split below needs this length.
    const std::vector<sim::LoggedCommand> afterDryRun = drive->Log();
    for (const sim::LoggedCommand& command : afterDryRun)
        EXPECT_FALSE(ChangesTheDrive(command.cdb))
            << "sent during the dry run: opcode " << int(command.cdb[0]);
    // The flash count checks the same rule from the drive's side: no image was written during the
    // dry run.
    EXPECT_EQ(drive->FlashCount(), 0u);

    line.Mode = CommandMode::Update;
    const std::string updateOut = CaptureStdout([&] { status = RunTerminalMode(line); });
    ReleaseEpsImage();
    EXPECT_EQ(status, 0);
    EXPECT_EQ(drive->FlashCount(), 1u);

    // Both runs discover the drive first, with the same commands; the dry run's reads that
    // reached the drive follow.
    size_t readsSent = 0;
    const std::vector<Cdb> planned = PlannedCommands(plan, &readsSent);
    // Guards the subtraction below, which on size_t would wrap if the log held fewer commands than
    // the plan has sent lines.
    ASSERT_GE(afterDryRun.size(), readsSent);
    // The dry run's log is its discovery followed by its sent reads. For example, 7 logged
    // commands and 2 "sent" lines give a discovery of 5, so the update's commands start at index 7
    // + 5 = 12.
    const size_t discovery = afterDryRun.size() - readsSent;
    const std::vector<sim::LoggedCommand> all = drive->Log();
    std::vector<Cdb> updateCommands;
    // Skipping the update's own discovery assumes it is as long as the dry run's. Everything after
    // it is compared with the whole plan, sent and not-sent lines alike.
    for (size_t i = afterDryRun.size() + discovery; i < all.size(); ++i)
        updateCommands.push_back(all[i].cdb);
    EXPECT_EQ(planned, updateCommands) << plan;
    // An empty plan would equal an empty tail of the log, so the plan is also required to be
    // non-empty.
    EXPECT_FALSE(planned.empty());
}

// The cases vary package and drive: a loaded medium; an empty tray with a board version, a PCB
// check and after-update commands; a secondary image with its own versions; and a drive at
// revision 1.01.
INSTANTIATE_TEST_SUITE_P(
    Packages, DryRun,
    ::testing::Values(
        PlanCase{"DiscLoadedTrayOpened", "revision = 1.00\nmedium = loaded\n", "", ""},
        PlanCase{"EmptyTrayBoardCheckAndExtraCommands",
                 "revision = 1.00\nmedium = empty\nboard_version = 2\n",
                 "USE PCB VERSION CHECK=3\r\nUSE UPDATE AFTER CMD=YES\r\n", ""},
        PlanCase{"SecondaryImage",
                 "revision = 1.00\neps_version = 1.00A00\neps_commit_version = 1.10A00\n", "",
                 "EPS FIRMWAREFILENAME=EPS.BIN\r\nEPS FIRMWAREFILESIZE=" +
                     std::to_string(0x3400 + 512) + "\r\nEPS VERSION=1.10A00\r\n"},
        PlanCase{"FixUpOfTheOneModel", "revision = 1.01\n", "", ""}),
    [](const auto& param) { return std::string(param.param.name); });

// The JSON listing names each drive as discovery read it: it sends the drive nothing more
// than the plain listing does.
TEST(JsonListing, SendsTheDrivesNothingBeyondThePlainListing) {
    test_support::TempFolder temp("zvfirm-json-list");
    ASSERT_FALSE(temp.Path().empty());
    const fs::path folder = temp.Path();
    std::ofstream(folder / "zorvfirm.ini", std::ios::binary)
        << "[UPGRADEINFORMATION]\r\nINQUIRY=ZORVANT DVDR   ZV-314K  ;\r\nVERSION=1.02\r\n"
           "FIRMWAREFILENAME=FW.BIN\r\nFIRMWAREFILESIZE=16384\r\nBUFFERSIZE=16384\r\n"
           "[OPTION]\r\nUPDATE WAIT TIME=0\r\n";
    // 16384 bytes, matching the FIRMWAREFILESIZE written above.
    std::ofstream(folder / "FW.BIN", std::ios::binary) << std::string(16384, '\x5A');
    sim::DriveDescription description;
    description.vendor = "ZORVANT ";
    description.product = "DVDR   ZV-314K  ";
    auto drive = std::make_shared<sim::Drive>(description);
    sim::SimulatedDriveBus bus({drive});
    PackageFolderFiles files(platform::linux_os::LinuxFiles(), folder.string());
    platform::Services services = platform::Platform();
    services.Drives = &bus;
    services.Files = &files;
    platform::ScopedServices scoped(services);

    // Indexed by the bool `json`: [0] is the plain listing and [1] the JSON one. Each entry holds
    // the number of commands logged during that run.
    size_t sent[2] = {};
    std::string output[2];
    for (const bool json : {false, true}) {
        CommandLine line;
        line.Mode = CommandMode::List;
        line.Json = json;
        // Counting from the log's size before each run keeps the first run's commands out of the
        // second run's count.
        const size_t before = drive->Log().size();
        int status = -1;
        output[json] = CaptureStdout([&] { status = RunTerminalMode(line); });
        EXPECT_EQ(status, 0) << output[json];
        sent[json] = drive->Log().size() - before;
    }
    // The simulated identity has trailing spaces. The closing quote right after ZV-314K shows that
    // the document carries the product without them.
    EXPECT_NE(output[true].find("\"product\": \"DVDR   ZV-314K\""), std::string::npos)
        << output[true];
    // The plain listing must send something, or two zero counts would compare equal.
    EXPECT_GT(sent[false], 0u);
    EXPECT_EQ(sent[true], sent[false]);
}

}  // namespace
