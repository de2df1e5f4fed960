// The real zvfirm program on a terminal: the command line, the list of drives and the
// reasons for the others, against simulated drives and with no display at all.
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include "tests/support/child_program.h"
#include "tests/support/mock_upower.h"
#include "tests/support/temp_folder.h"
#include "tests/support/whole_file.h"

using test_support::ReadWhole;
using test_support::WriteWhole;

namespace fs = std::filesystem;

namespace {

struct Outcome {
    int exitCode = -1;
    bool signalled = false;
    std::string out;
    std::string err;
};

// The demo drive, and a second drive of another model.
const char* const kDemoDrive =
    "[drive]\nvendor = ZORVANT\nproduct = \"DVDR   ZV-314K\"\n"
    "revision = 1.00\nmedium = loaded\nboard_version = 2\n"
    "image_size = 262144\nflash_ms = 0\n";
// The demo drive with a firmware revision that is a terminal command.
const char* const kEscapingDrive =
    "[drive]\nvendor = ZORVANT\nproduct = \"DVDR   ZV-314K\"\n"
    "revision = \"\x1b[2J\"\nmedium = loaded\n";
const char* const kOtherDrive =
    "[drive]\nvendor = ZORVANT\nproduct = \"CD-RW   OTHER\"\nrevision = 2.10\n";

class ZvfirmCommandLine : public ::testing::Test {
public:
    void SetUp() override {
        ASSERT_FALSE(temp_.Path().empty());
        folder_ = temp_.Path();
        package_ = folder_ / "package";
        fs::create_directory(package_);
        // The demo package without its notice: the scenarios that want one add it back.
        std::string ini = ReadWhole(fs::path(ZV_SOURCE_DIR) / "examples/demo/zorvfirm.ini");
        for (size_t at; (at = ini.find("USE DVDRW CAUTION=YES")) != std::string::npos;)
            ini.erase(at, ini.find('\n', at) + 1 - at);
        WriteWhole(package_ / "zorvfirm.ini", ini);
        const std::string make =
            std::string(ZV_MAKE_IMAGE) + " " + (package_ / "ZV314K.BIN").string();
        ASSERT_EQ(std::system(make.c_str()), 0);
        Drives(kDemoDrive);
    }
    void Drives(const std::string& description) { WriteWhole(folder_ / "drives.sim", description); }

    // Runs zvfirm with `arguments` in `folder_` (not the package folder), standard input
    // from /dev/null, and a clean environment plus `extra`; `outputs` and `ownGroup` as in
    // test_support::ChildProgram. `whileRunning` is called as RunChild calls it.
    Outcome Start(const std::vector<std::string>& arguments, const std::vector<std::string>& extra,
                  const std::function<void(pid_t, const std::string&)>& whileRunning = nullptr,
                  test_support::ChildOutput out = test_support::ChildOutput::File,
                  test_support::ChildOutput err = test_support::ChildOutput::File,
                  bool ownGroup = false) {
        std::vector<std::string> environment{
            "PATH=/usr/bin:/bin", "ZVFIRM_SIMULATE=" + (folder_ / "drives.sim").string(),
            "DBUS_SYSTEM_BUS_ADDRESS=" + SystemBus(), "XDG_STATE_HOME=" + StateHome().string()};
        environment.insert(environment.end(), extra.begin(), extra.end());
        test_support::ChildProgram program;
        program.path = program_;
        program.arguments = arguments;
        program.environment = environment;
        program.folder = folder_;
        program.outputs = outputs_.empty() ? folder_ : outputs_;
        program.out = out;
        program.err = err;
        program.ownProcessGroup = ownGroup;
        const test_support::ChildOutcome ended = test_support::RunChild(program, whileRunning);
        Outcome run;
        run.signalled = ended.signalled;
        run.exitCode = ended.exitCode;
        run.out = ended.out;
        run.err = ended.err;
        return run;
    }

    // `interruptOn`: once standard error holds this text, SIGINT and SIGTERM are sent.
    Outcome Run(const std::vector<std::string>& arguments,
                const std::vector<std::string>& extra = {}, const std::string& interruptOn = "") {
        bool interrupted = false;
        const Outcome run = Start(arguments, extra, [&](pid_t child, const std::string& err) {
            if (interruptOn.empty() || interrupted || err.find(interruptOn) == std::string::npos)
                return;
            kill(child, SIGINT);
            kill(child, SIGTERM);
            interrupted = true;
        });
        if (!interruptOn.empty()) {
            EXPECT_TRUE(interrupted) << "never saw: " << interruptOn;
        }
        return run;
    }

    std::string Package() const { return package_.string(); }
    // Where the program keeps its records in the tests: never the user's home.
    fs::path StateHome() const { return folder_ / "state"; }
    const fs::path& PackagePath() const { return package_; }
    // The system bus the program is given: a private one of the test, else none at all.
    std::string SystemBus() const {
        return !systemBus_.empty() ? systemBus_
                                   : "unix:path=" + (folder_ / "no-system-bus").string();
    }

    test_support::TempFolder temp_{"zvfirm-cli"};
    fs::path folder_;
    fs::path package_;
    std::string program_ = ZVFIRM_BINARY;  // the program Run starts
    std::string systemBus_;                // empty: no system bus
    fs::path outputs_;                     // where a child's outputs are kept, when not in folder_
};

// The first line of drive `number` in the output of --list ("1  E:\\ [...]"); empty when
// there is none.
std::string ListEntry(const std::string& out, int number) {
    const std::string start = std::to_string(number) + "  ";
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);)
        if (line.rfind(start, 0) == 0) return line;
    return {};
}

// Standard output without the "sha256 <hex>  <name>" lines of --list and --dry-run.
std::string WithoutHashLines(const std::string& out) {
    std::string kept;
    for (size_t at = 0; at < out.size();) {
        const size_t end = std::min(out.find('\n', at), out.size() - 1) + 1;
        if (out.compare(at, 7, "sha256 ") != 0) kept += out.substr(at, end - at);
        at = end;
    }
    return kept;
}

struct Scenario {
    const char* name;
    std::vector<std::string> arguments;  // "PKG" stands for the package folder
    const char* drives;                  // the simulated drives; null: the demo drive
    const char* locale;
    int exitCode;
    std::string out;                    // standard output, whole
    std::vector<std::string> errParts;  // each found in standard error
};

TEST_F(ZvfirmCommandLine, Scenarios) {
    const std::string both = std::string(kDemoDrive) + kOtherDrive;
    // clang-format off
    const Scenario scenarios[] = {
        {"list the demo drive", {"--list", "PKG"}, nullptr, "LANG=C", 0,
         "0  D:\\ [ZORVANT DVDR   ZV-314K   1.00]\n   simulated\n", {}},
        {"list the demo drive, Japanese", {"--list", "PKG"}, nullptr, "LANG=ja_JP.UTF-8", 0,
         "0  D:\\ [ZORVANT DVDR   ZV-314K   1.00]\n   シミュレーション\n", {}},
        {"list one of two drives and say why not the other", {"PKG", "--list"}, both.c_str(), "LANG=C", 0,
         "0  D:\\ [ZORVANT DVDR   ZV-314K   1.00]\n   simulated\n",
         {"zvfirm: The drive E: [ZORVANT CD-RW   OTHER   2.10] is not one this package updates.\n"}},
        {"no matching drive", {"--list", "PKG"}, kOtherDrive, "LANG=C", 1, "",
         {"The drive D: [ZORVANT CD-RW   OTHER   2.10] is not one this package updates.",
          "Error - Upgrade Program\nNo drive found.\n"}},
        {"no matching drive, Japanese", {"--list", "PKG"}, kOtherDrive, "LANG=ja_JP.UTF-8", 1, "",
         {"はこの更新パッケージの対象ではありません。", "Error - Upgrade Program\nドライブが見つかりません。\n"}},
        {"no configuration in the folder", {"--list", "EMPTY"}, nullptr, "LANG=C", 1, "",
         {"Error - Upgrade Program\nINI file not found. (Code 1)\n"}},
        {"no configuration, Japanese", {"--list", "EMPTY"}, nullptr, "LC_ALL=ja_JP.UTF-8", 1, "",
         {"INIファイルが見つかりません。(Code 1)"}},
        {"a folder that does not exist", {"--list", "/nonexistent/zvfirm"}, nullptr, "LANG=C", 2, "",
         {"zvfirm: /nonexistent/zvfirm: no such file or folder\n"}},
        {"a configuration file that does not exist", {"--list", "/nonexistent/zorvfirm.ini"}, nullptr, "LANG=C", 2, "",
         {"zvfirm: /nonexistent/zorvfirm.ini: no such file or folder\n"}},
        // A file stands for its folder; a configuration file is read whatever its name.
        {"the configuration file", {"--list", "PKG/zorvfirm.ini"}, nullptr, "LANG=C", 0,
         "0  D:\\ [ZORVANT DVDR   ZV-314K   1.00]\n   simulated\n", {}},
        {"a configuration file of another name", {"--list", "RENAMED/Vendor Setup.Ini"}, nullptr, "LANG=C", 0,
         "0  D:\\ [ZORVANT DVDR   ZV-314K   1.00]\n   simulated\n", {}},
        {"its folder alone has no configuration of the default names", {"--list", "RENAMED"}, nullptr, "LANG=C", 1,
         "", {"INI file not found. (Code 1)\n"}},
        {"an image of the package: its folder", {"--list", "RENAMED/ZV314K.BIN"}, nullptr, "LANG=C", 1,
         "", {"INI file not found. (Code 1)\n"}},
        {"an image beside the default configuration", {"--list", "PKG/ZV314K.BIN"}, nullptr, "LANG=C", 0,
         "0  D:\\ [ZORVANT DVDR   ZV-314K   1.00]\n   simulated\n", {}},
        {"the chooser goes with the window only", {"--list", "--choose-package", "PKG"}, nullptr, "LANG=C", 2,
         "", {"--choose-package goes with the window"}},
        {"a drive number that is not listed", {"--update", "--drive", "1", "--yes", "PKG"}, nullptr, "LANG=C", 2,
         "", {"zvfirm: there is no drive 1; zvfirm --list shows the drives.\n"}},
        {"help", {"--help"}, nullptr, "LANG=C", 0, "", {}},
        {"version", {"--version"}, nullptr, "LANG=C", 0, "zvfirm 0.1.0\n", {}},
        {"unknown option", {"--lsit"}, nullptr, "LANG=C", 2, "",
         {"zvfirm: unknown option --lsit\nTry zvfirm --help.\n"}},
        {"update without a drive", {"--update", "PKG"}, nullptr, "LANG=C", 2, "", {"need --drive N"}},
        // Text from outside is repeated with its control characters shown, never obeyed.
        {"a folder name that sets the title and clears the screen",
         {"--list", "/nonexistent/\x1b]0;owned\x07\x1b[2J\x1b[H"}, nullptr, "LANG=C", 2, "",
         {"zvfirm: /nonexistent/\\x1b]0;owned\\x07\\x1b[2J\\x1b[H: no such file or folder\n"}},
        {"an option that clears the screen", {"--\x1b[2J"}, nullptr, "LANG=C", 2, "",
         {"zvfirm: unknown option --\\x1b[2J\nTry zvfirm --help.\n"}},
        {"a folder name in Japanese stays readable", {"--list", "/nonexistent/ドライブ"}, nullptr,
         "LANG=ja_JP.UTF-8", 2, "", {"zvfirm: /nonexistent/ドライブ: no such file or folder\n"}},
        {"a drive that answers with an escape sequence", {"--list", "PKG"}, kEscapingDrive, "LANG=C", 0,
         "0  D:\\ [ZORVANT DVDR   ZV-314K   \\x1b[2J]\n   simulated\n", {}},
    };
    // clang-format on
    fs::create_directory(folder_ / "empty");
    // The package with its configuration file under a name of the vendor's own.
    const fs::path renamed = folder_ / "renamed";
    fs::create_directory(renamed);
    fs::copy_file(package_ / "zorvfirm.ini", renamed / "Vendor Setup.Ini");
    fs::copy_file(package_ / "ZV314K.BIN", renamed / "ZV314K.BIN");
    const auto expand = [&](const std::string& argument) {
        for (const auto& [token, folder] : {std::pair<std::string, fs::path>{"PKG", package_},
                                            {"EMPTY", folder_ / "empty"},
                                            {"RENAMED", renamed}}) {
            if (argument == token) return folder.string();
            if (argument.rfind(token + "/", 0) == 0)
                return folder.string() + argument.substr(token.size());
        }
        return argument;
    };
    for (const Scenario& s : scenarios) {
        SCOPED_TRACE(s.name);
        Drives(s.drives != nullptr ? s.drives : kDemoDrive);
        std::vector<std::string> arguments;
        for (const std::string& argument : s.arguments) arguments.push_back(expand(argument));
        const Outcome run = Run(arguments, {s.locale});
        EXPECT_FALSE(run.signalled);
        EXPECT_EQ(run.exitCode, s.exitCode) << run.err;
        if (std::string(s.name) == "help")
            EXPECT_EQ(run.out.rfind("Usage:\n  zvfirm [PACKAGE_FOLDER]", 0), 0u) << run.out;
        else  // the package's hashes after the list have a test of their own
            EXPECT_EQ(WithoutHashLines(run.out), s.out);
        for (const std::string& part : s.errParts)
            EXPECT_NE(run.err.find(part), std::string::npos) << run.err;
        EXPECT_EQ(run.out.find('\x1b'), std::string::npos);
        EXPECT_EQ(run.err.find('\x1b'), std::string::npos);
    }
}

// Windows editors write a byte-order mark at the start of the file; it reads the same.
TEST_F(ZvfirmCommandLine, AConfigurationWithAByteOrderMarkReads) {
    const std::string text = ReadWhole(package_ / "zorvfirm.ini");
    WriteWhole(package_ / "zorvfirm.ini", "\xEF\xBB\xBF" + text);
    const Outcome run = Run({"--list", Package()}, {"LANG=C"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(WithoutHashLines(run.out), "0  D:\\ [ZORVANT DVDR   ZV-314K   1.00]\n   simulated\n");
}

TEST_F(ZvfirmCommandLine, WithoutADisplayItSaysSoInOneLine) {
    struct Case {
        const char* name;
        std::vector<std::string> environment;
    };
    // clang-format off
    const Case cases[] = {
        {"nothing set", {"LANG=C"}},
        {"a display without a server", {"LANG=C", "DISPLAY=:64999"}},
        {"xcb asked for", {"LANG=C", "QT_QPA_PLATFORM=xcb"}},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome run = Run({Package()}, c.environment);
        EXPECT_FALSE(run.signalled) << "killed by a signal: Qt's abort";
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(
            run.err,
            "zvfirm: no display can be opened (neither DISPLAY nor WAYLAND_DISPLAY can be "
            "reached); "
            "on a terminal use zvfirm --list or zvfirm --update --drive N [PACKAGE_FOLDER].\n");
    }
}

// The dialogs read the package from the folder given too: without a display to show them,
// the offscreen platform and the message log show what they read.
// The same with a file of the package given in its place (the file manager's "Open with"),
// also through --choose-package, which the desktop entry runs.
TEST_F(ZvfirmCommandLine, TheDialogsReadThePackageFolder) {
    WriteWhole(package_ / "ZV314K.BIN", "short");
    fs::copy_file(package_ / "zorvfirm.ini", package_ / "FWSETUP.INI");
    fs::remove(package_ / "zorvfirm.ini");
    const std::vector<std::vector<std::string>> commandLines = {
        {Package()},
        {Package() + "/FWSETUP.INI"},
        {Package() + "/ZV314K.BIN"},
        {"--choose-package", Package() + "/FWSETUP.INI"},
        {"--choose-package", Package()},
    };
    const std::string readFailure =
        "[Error - Upgrade Program] icon=stop buttons=ok answer=1\n"
        "Firmware file reading failure. (Code 12)\n\n";
    const std::string notFound =
        "[Error - Upgrade Program] icon=stop buttons=ok answer=1\n"
        "INI file not found. (Code 1)\n\n";
    for (const std::vector<std::string>& arguments : commandLines) {
        SCOPED_TRACE(arguments.back());
        const fs::path log = folder_ / "boxes.log";
        fs::remove(log);
        const Outcome run = Run(arguments, {"LANG=C", "QT_QPA_PLATFORM=offscreen",
                                            "ZVFIRM_MESSAGE_LOG=" + log.string()});
        EXPECT_FALSE(run.signalled);
        EXPECT_EQ(run.exitCode, 1);
        // Only a configuration file named reads FWSETUP.INI; the folder and an image of it
        // look for the default names, which this package does not have.
        const bool named = arguments.back().ends_with(".INI");
        EXPECT_EQ(ReadWhole(log), named ? readFailure : notFound);
    }
}

// A package that updates without waiting: no flash wait after the final chunk.
void QuickPackage(const fs::path& package, const std::string& options) {
    std::ofstream ini(package / "zorvfirm.ini", std::ios::app | std::ios::binary);
    ini << "UPDATE WAIT TIME=0\r\n" << options;
}

struct UpdateScenario {
    const char* name;
    std::vector<std::string> arguments;  // before the package folder
    std::string drive;                   // more lines of the demo drive's section
    std::string options;                 // more lines of the [OPTION] section
    int exitCode;
    std::vector<std::string> errParts;  // each found in standard error
    bool completes;                     // the update ends with its completion text
};

TEST_F(ZvfirmCommandLine, UpdateScenarios) {
    const std::string later = "revision = 1.06\n";
    // clang-format off
    const UpdateScenario scenarios[] = {
        {"success", {"--update", "--drive", "0"}, "", "", 0,
         {"100% Wait... (Running Firmware upgrade procedure)\n",
          "Information - Upgrade Program\nFirmware update is completed.\n\n"},
         true},
        {"success with the restart question left to the user", {"--update", "--drive", "0", "--yes"}, "",
         "USE RESTART=YES\r\n", 0,
         {"Firmware update is completed.\nRestart the computer to use the new firmware.\n"}, true},
        {"later version, no one to answer: No", {"--update", "--drive", "0"}, later, "", 1,
         {"Drive has later version of firmware than this program.", "[y/n] n (no input)\n"}, false},
        {"later version, --yes", {"--update", "--drive", "0", "--yes"}, later, "", 0,
         {"[y/n] y (--yes)\n", "Firmware update is completed."}, true},
        {"board too new", {"--update", "--drive", "0", "--yes"}, "", "USE PCB VERSION CHECK=1\r\n", 1,
         {"This firmware upgrade does not apply to your drive."}, false},
        {"a chunk fails", {"--update", "--drive", "0"}, "fault = chunk 2 : sense 09/88/00\n", "", 1,
         {"Error - Upgrade Program\nFirmware update is failed.\n\n"}, false},
        {"the final chunk fails", {"--update", "--drive", "0"}, "fault = final : sense 09/86/00\n", "", 1,
         {"Error - Upgrade Program\nFirmware update is failed.\n\n"}, false},
        {"the drive vanishes", {"--update", "--drive", "0"}, "fault = chunk 1 : vanish\n", "", 1,
         {"Firmware update is failed.\n\nSystem error (Win32): Code 21"}, false},
        {"dry run", {"--dry-run", "--drive", "0"}, "", "", 0,
         {"zvfirm: the update would run to its end with this plan.\n"}, false},
        {"dry run of a failing final chunk still plans it", {"--dry-run", "--drive", "0"},
         "fault = final : sense 09/86/00\n", "", 0, {"the update would run to its end"}, false},
        {"notice accepted by --yes", {"--update", "--drive", "0", "--yes"}, "", "USE DVDRW CAUTION=YES\r\n", 0,
         {"ZV-314K Firmware 1.02 - Welcome\nDVDR   ZV-314K  Firmware\nVersion 1.02\n\n"
          "ZORVANT DVD±R/RW Drive Firmware Update Program\n\nThis program can update the firmware for the "
          "ZORVANT DVD±R/RW Drive, Model ZV-314K\n",
          "Firmware update is completed."},
         true},
        {"notice with no one to answer", {"--update", "--drive", "0"}, "", "USE DVDRW CAUTION=YES\r\n", 1,
         {"ZV-314K Firmware 1.02 - Welcome\n", "[y/n] n (no input)\n"}, false},
        {"Japanese", {"--update", "--drive", "0"}, "", "", 0,
         {"Information - Upgrade Program\nファームウェア更新に成功しました。\n"}, true},
    };
    // clang-format on
    const std::string ini = ReadWhole(package_ / "zorvfirm.ini");
    for (const UpdateScenario& s : scenarios) {
        SCOPED_TRACE(s.name);
        std::string text = ini;
        // The demo package turns the restart question off; a scenario may turn it back on.
        if (s.options.find("USE RESTART=YES") != std::string::npos)
            text.erase(text.find("USE RESTART=NO"), 14);
        WriteWhole(package_ / "zorvfirm.ini", text);
        QuickPackage(package_, s.options);
        std::string drive = kDemoDrive;
        // A scenario's own revision replaces the demo drive's.
        if (s.drive.find("revision") != std::string::npos)
            drive.erase(drive.find("revision = 1.00\n"), 16);
        Drives(drive + s.drive);
        std::vector<std::string> arguments = s.arguments;
        arguments.push_back(Package());
        const Outcome run =
            Run(arguments, {std::string(s.name) == "Japanese" ? "LANG=ja_JP.UTF-8" : "LANG=C"});
        EXPECT_FALSE(run.signalled);
        EXPECT_EQ(run.exitCode, s.exitCode) << run.err;
        for (const std::string& part : s.errParts)
            EXPECT_NE(run.err.find(part), std::string::npos) << run.err;
        // A failure or a No is never reported as a completed update.
        if (!s.completes) {
            EXPECT_EQ(run.err.find("Firmware update is completed."), std::string::npos);
        }
    }
}

// Ctrl-C (and a polite SIGTERM) while the firmware is written is refused with a message,
// and the update goes on to its end.
TEST_F(ZvfirmCommandLine, InterruptsDuringTheTransferAreRefused) {
    QuickPackage(package_, "");
    Drives(std::string(kDemoDrive) + "final_chunk_delay_ms = 1500\n");
    // The non-final chunks go out faster than the monitor polls on an idle machine; the
    // slow final chunk and the flash wait after it leave seconds to interrupt in.
    const Outcome run = Run({"--update", "--drive", "0", Package()}, {"LANG=C"},
                            "Wait... (Running Firmware upgrade procedure)");
    EXPECT_FALSE(run.signalled);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(
        run.err.find("zvfirm: the drive's firmware is being written and cannot be interrupted"),
        std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("Firmware update is completed."), std::string::npos) << run.err;
}

// A package's strings reach the terminal in the notice; an escape sequence among them is
// shown, not obeyed. (No one answers the notice, so nothing is sent.)
TEST_F(ZvfirmCommandLine, ThePackagesStringsAreShownWithTheirControlCharactersEscaped) {
    WriteWhole(package_ / "zorvfirm.ini",
               "[UPGRADEINFORMATION]\r\nINQUIRY=ZORVANT DVDR   ZV-314K  ;\r\n"
               "VERSION=\x1b[2J\r\nFIRMWAREFILENAME=ZV314K.BIN\r\nFIRMWAREFILESIZE=262144\r\n"
               "BUFFERSIZE=16384\r\n[OPTION]\r\nUSE BINARY INFORMATION=NO\r\n"
               "USE DVDRW CAUTION=YES\r\n");
    const Outcome run = Run({"--update", "--drive", "0", Package()}, {"LANG=C"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("Version \\x1b[2J\n"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("[y/n] n (no input)\n"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find('\x1b'), std::string::npos) << run.err;
}

// A package is one folder. Tried as an attacker would: a configuration that names a file
// elsewhere, or a file in the package that is a link to one elsewhere, with the identity
// taken from the configuration so that no identity block is needed. The dry run plans
// nothing for any of them: the file reads as a missing image.
TEST_F(ZvfirmCommandLine, TheDryRunPlansOnlyFilesOfThePackageFolder) {
    fs::create_directory(folder_ / "elsewhere");
    const fs::path secret = folder_ / "elsewhere" / "secret.bin";
    WriteWhole(secret, std::string(64, 'S'));
    // `configured`: the name the configuration gives; null: `at`, which `make` makes.
    struct Case {
        const char* name;
        std::string configured;
        std::function<void(const fs::path& at)> make;
    };
    const auto nothing = [](const fs::path&) {};
    // clang-format off
    const Case cases[] = {
        {"a system file", "/etc/passwd", nothing},
        {"a /proc file", "/proc/self/environ", nothing},
        {"up and out", "../elsewhere/secret.bin", nothing},
        {"further up and back down", "../../" + folder_.filename().string() + "/s/x",
         [&](const fs::path&) {
             fs::create_directories(folder_ / "s");
             WriteWhole(folder_ / "s" / "x", std::string(64, 'S'));
         }},
        {"symbolic link to a file elsewhere", "",
         [&](const fs::path& at) { fs::create_symlink(secret, at); }},
        {"hard link to a file elsewhere", "",
         [&](const fs::path& at) { fs::create_hard_link(secret, at); }},
    };
    // clang-format on
    const std::string identity =
        "[UPGRADEINFORMATION]\r\nINQUIRY=ZORVANT DVDR   ZV-314K  ;\r\nVERSION=1.02\r\n"
        "FIRMWAREFILESIZE=16\r\nBUFFERSIZE=16\r\n";
    const std::string options = "[OPTION]\r\nUSE BINARY INFORMATION=NO\r\nUPDATE WAIT TIME=0\r\n";
    const auto dryRun = [&](const std::string& configured, bool secondary) {
        WriteWhole(package_ / "plain.bin", std::string(64, 'P'));
        WriteWhole(package_ / "zorvfirm.ini",
                   identity + "FIRMWAREFILENAME=" + (secondary ? "plain.bin" : configured) +
                       "\r\n" +
                       (secondary ? "EPS FIRMWAREFILENAME=" + configured +
                                        "\r\nEPS FIRMWAREFILESIZE=16\r\nEPS VERSION=E1.00\r\n"
                                  : "") +
                       options);
        return Run({"--dry-run", "--drive", "0", Package()}, {"LANG=C"});
    };

    for (const bool secondary : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(secondary ? "secondary image: " : "main image: ") + c.name);
            c.make(package_ / "linked.bin");
            const Outcome run =
                dryRun(c.configured.empty() ? "linked.bin" : c.configured, secondary);
            EXPECT_EQ(run.exitCode, 1);
            EXPECT_EQ(run.out, "") << "nothing is planned";
            EXPECT_NE(run.err.find(secondary ? "INI file value error. (Code 20)"
                                             : "Firmware file not found. (Code 10)"),
                      std::string::npos)
                << run.err;
            fs::remove(package_ / "linked.bin");
        }
    }

    // The same package with plain files of its own is planned.
    const Outcome plain = dryRun("plain.bin", true);
    EXPECT_EQ(plain.exitCode, 0) << plain.err;
    EXPECT_NE(plain.out.find("Dry run for drive 0"), std::string::npos) << plain.out;
}

// Code comes only from the program's own folders. Libraries that only leave a marker when
// they are loaded are planted in the current folder and the package folder, under the ASPI
// manager's name and the names of libraries the program links: none is ever loaded.
TEST_F(ZvfirmCommandLine, NoLibraryIsLoadedFromTheCurrentOrThePackageFolder) {
    for (const fs::path& folder : {folder_, package_})
        for (const char* name : {"libzvaspi32.so", "libsystemd.so.0", "libQt6Core.so.6"})
            fs::copy_file(ZV_PLANTED_LIBRARY, folder / name);
    std::ofstream(package_ / "zorvfirm.ini", std::ios::app | std::ios::binary)
        << "USE SCSIPASSTHROUGHINTERFACE ON WINNT=NO\r\n";
    const fs::path marker = folder_ / "planted-library-loaded";
    const std::string markerSetting = "ZV_PLANTED_MARKER=" + marker.string();

    // The program in the build tree, its ASPI manager beside it.
    const Outcome built = Run({"--list", Package()}, {"LANG=C", markerSetting});
    EXPECT_EQ(built.exitCode, 0) << built.err;
    EXPECT_EQ(WithoutHashLines(built.out),
              "0  (0,0) ZORVANT DVDR   ZV-314K   1.00\n   simulated\n");
    EXPECT_FALSE(fs::exists(marker)) << "a planted library was loaded";

    // The program alone in a folder of its own, without its ASPI manager: no manager is
    // found, rather than the one in the current folder.
    fs::create_directory(folder_ / "bin");
    fs::copy_file(ZVFIRM_BINARY, folder_ / "bin" / "zvfirm");
    program_ = (folder_ / "bin" / "zvfirm").string();
    const Outcome alone = Run({"--list", Package()}, {"LANG=C", markerSetting});
    EXPECT_EQ(alone.exitCode, 1);
    EXPECT_NE(alone.err.find("WNASPI32.DLL load failed."), std::string::npos) << alone.err;
    EXPECT_FALSE(fs::exists(marker)) << "a planted library was loaded";
}

// The transports a package can ask for: the kernel's pass-through, or the ASPI manager
// library with its own request threads.
struct Transport {
    const char* name;
    const char* option;  // a line of the [OPTION] section
};
const Transport kTransports[] = {
    {"pass-through", ""},
    {"ASPI", "USE SCSIPASSTHROUGHINTERFACE ON WINNT=NO\r\n"},
};

// The demo package with its flash wait set to `waitSeconds` and more `options`.
void PackageWithWait(const fs::path& package, const std::string& ini, int waitSeconds,
                     const std::string& options) {
    std::string text = ini;
    const size_t wait = text.find("UPDATE WAIT TIME=");
    text.erase(wait, text.find('\n', wait) + 1 - wait);
    WriteWhole(package / "zorvfirm.ini",
               text + "UPDATE WAIT TIME=" + std::to_string(waitSeconds) + "\r\n" + options);
}

// A point of the update where stopping could leave the drive unusable.
struct UpdatePhase {
    const char* drive;   // more lines of the demo drive's section
    int waitSeconds;     // the package's flash wait
    const char* sendOn;  // a text of standard error that opens the phase
    int settleMs;        // how long after it a signal is sent
};

// The signals that end a program, sent by a user (Ctrl+C, Ctrl+\) or the system (a closed
// terminal, a shutdown) to the process or to its whole group during `phase`, through each
// transport: each one is refused, the update runs to its end (the final chunk is sent and
// the drive programmed) and says so.
void ExpectSignalsRefused(ZvfirmCommandLine& test, const UpdatePhase& phase) {
    struct Sent {
        const char* name;
        int signal;
    };
    const Sent signals[] = {
        {"SIGINT", SIGINT}, {"SIGTERM", SIGTERM}, {"SIGHUP", SIGHUP}, {"SIGQUIT", SIGQUIT}};
    const std::string ini = ReadWhole(test.PackagePath() / "zorvfirm.ini");
    for (const Transport& transport : kTransports)
        for (const Sent& sent : signals)
            for (const bool toGroup : {false, true}) {
                SCOPED_TRACE(std::string(transport.name) + ", " + sent.name +
                             (toGroup ? " to the group" : " to the process"));
                PackageWithWait(test.PackagePath(), ini, phase.waitSeconds, transport.option);
                test.Drives(std::string(kDemoDrive) + phase.drive);
                bool signalled = false;
                std::chrono::steady_clock::time_point seen{};
                const Outcome run = test.Start(
                    {"--update", "--drive", "0", "--yes", test.Package()}, {"LANG=C"},
                    [&](pid_t child, const std::string& err) {
                        if (signalled || err.find(phase.sendOn) == std::string::npos) return;
                        const auto now = std::chrono::steady_clock::now();
                        if (seen == std::chrono::steady_clock::time_point{}) seen = now;
                        if (now - seen < std::chrono::milliseconds(phase.settleMs)) return;
                        kill(toGroup ? -child : child, sent.signal);
                        signalled = true;
                    },
                    test_support::ChildOutput::File, test_support::ChildOutput::File, toGroup);
                EXPECT_TRUE(signalled) << "never saw: " << phase.sendOn;
                EXPECT_FALSE(run.signalled) << "ended by the signal";
                EXPECT_EQ(run.exitCode, 0) << run.err;
                EXPECT_NE(run.err.find("zvfirm: the drive's firmware is being written and "
                                       "cannot be interrupted"),
                          std::string::npos)
                    << run.err;
                EXPECT_NE(run.err.find("Firmware update is completed."), std::string::npos)
                    << run.err;
            }
}

// Two zvfirm processes on the same package and drive, through each transport: the one that
// came second is refused before it sends anything and names the first; the first goes on to
// its end. (The simulated drives model the hold with a lock beside their description, in
// the program's bus and in the ASPI manager's alike.) The drive is let go once the first
// update has ended.
TEST_F(ZvfirmCommandLine, ASecondZvfirmOnTheSameDriveIsRefused) {
    const std::string ini = ReadWhole(package_ / "zorvfirm.ini");
    for (const Transport& transport : kTransports) {
        SCOPED_TRACE(transport.name);
        WriteWhole(package_ / "zorvfirm.ini", ini);
        QuickPackage(package_, transport.option);
        Drives(std::string(kDemoDrive) + "final_chunk_delay_ms = 1500\n");
        const std::vector<std::string> arguments{"--update", "--drive", "0", "--yes", Package()};
        bool started = false;
        pid_t firstPid = 0;
        Outcome second;
        const Outcome first =
            Start(arguments, {"LANG=C"}, [&](pid_t child, const std::string& err) {
                // The drive is held before the first command; the slow final chunk leaves time.
                if (started ||
                    err.find("Wait... (Running Firmware upgrade procedure)") == std::string::npos)
                    return;
                started = true;
                firstPid = child;
                // Its outputs apart from the first's, which is still writing its own.
                outputs_ = folder_ / (std::string("second-") + transport.name);
                fs::create_directory(outputs_);
                second = Start(arguments, {"LANG=C"});
                outputs_.clear();
            });
        ASSERT_TRUE(started) << first.err;
        EXPECT_FALSE(first.signalled);
        EXPECT_EQ(first.exitCode, 0) << first.err;
        EXPECT_NE(first.err.find("Firmware update is completed."), std::string::npos) << first.err;

        EXPECT_FALSE(second.signalled);
        EXPECT_EQ(second.exitCode, 1) << second.err;
        EXPECT_NE(second.err.find("Error - Upgrade Program\nThe drive is in use by another "
                                  "program.\n\nProgram: zvfirm (process ID " +
                                  std::to_string(firstPid) + ")"),
                  std::string::npos)
            << second.err;
        // Refused before the worker: no progress, no outcome.
        EXPECT_EQ(second.err.find("Wait..."), std::string::npos) << second.err;
        EXPECT_EQ(second.err.find("Firmware update is"), std::string::npos) << second.err;

        // Once the first has ended, the drive is free again.
        const Outcome after = Run(arguments, {"LANG=C"});
        EXPECT_EQ(after.exitCode, 0) << after.err;
    }
}

// The list's second line under each drive tells how it is attached, through either
// transport: a simulated drive says so.
TEST_F(ZvfirmCommandLine, TheListTellsTheConnectionThroughEitherTransport) {
    const std::string ini = ReadWhole(package_ / "zorvfirm.ini");
    for (const Transport& transport : kTransports) {
        SCOPED_TRACE(transport.name);
        WriteWhole(package_ / "zorvfirm.ini", ini + transport.option);
        const Outcome run = Run({"--list", Package()}, {"LANG=C"});
        EXPECT_EQ(run.exitCode, 0) << run.err;
        // The drive's line (its text differs between the transports), then the connection.
        const std::string out = WithoutHashLines(run.out);
        const size_t end = out.find('\n');
        ASSERT_NE(end, std::string::npos) << run.out;
        EXPECT_EQ(out.compare(0, 3, "0  "), 0) << out;
        EXPECT_EQ(out.substr(end + 1), "   simulated\n") << out;
    }
}

TEST_F(ZvfirmCommandLine, SignalsThatEndAProgramAreRefusedDuringTheTransfer) {
    // 15 chunks at 150 ms each before the final one.
    ExpectSignalsRefused(*this, {"chunk_delay_ms = 150\n", 0, "Wait... (Transferring data)", 0});
}

TEST_F(ZvfirmCommandLine, SignalsThatEndAProgramAreRefusedDuringTheFlashWait) {
    // The final chunk answers at once; the wait after it lasts 3 s.
    ExpectSignalsRefused(*this, {"", 3, "Wait... (Running Firmware upgrade procedure)", 400});
}

// `zvfirm --update … | head`: the reader goes away, and with it every later write of the
// progress. The update goes on to its end all the same.
TEST_F(ZvfirmCommandLine, AnOutputWhoseReaderWentAwayNeverStopsTheUpdate) {
    using test_support::ChildOutput;
    struct Case {
        const char* name;
        ChildOutput out;
        ChildOutput err;
    };
    // clang-format off
    const Case cases[] = {
        {"standard output", ChildOutput::BrokenPipe, ChildOutput::File},
        {"standard error", ChildOutput::File, ChildOutput::BrokenPipe},
        {"both", ChildOutput::BrokenPipe, ChildOutput::BrokenPipe},
    };
    // clang-format on
    const std::string ini = ReadWhole(package_ / "zorvfirm.ini");
    for (const Transport& transport : kTransports)
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(transport.name) + ", " + c.name);
            PackageWithWait(package_, ini, 0, transport.option);
            const Outcome run = Start({"--update", "--drive", "0", "--yes", Package()}, {"LANG=C"},
                                      nullptr, c.out, c.err);
            EXPECT_FALSE(run.signalled) << "ended by a signal";
            EXPECT_EQ(run.exitCode, 0) << run.err;
            if (c.err == ChildOutput::File) {
                EXPECT_NE(run.err.find("Firmware update is completed."), std::string::npos)
                    << run.err;
            }
        }
}

// A command whose output is its result fails when that output could not be written, with
// one line on standard error, as the system's own tools do; an update's progress is no
// result, and a lost write changes neither its course nor its status.
TEST_F(ZvfirmCommandLine, AnOutputThatCannotBeWrittenFailsTheCommandsWhoseResultItIs) {
    using test_support::ChildOutput;
    struct Case {
        const char* name;
        std::vector<std::string> arguments;  // "PKG" stands for the package folder
        ChildOutput out;
        ChildOutput errTo;
        int exitCode;
        const char* errText;  // standard error, whole; null: not checked
    };
    const std::string full = "zvfirm: write error on standard output: No space left on device\n";
    const std::string closed = "zvfirm: write error on standard output: Bad file descriptor\n";
    // Without a system bus the battery cannot be checked; the dry run says so and goes on.
    const std::string planned =
        "zvfirm: the battery could not be checked (UPower not reachable); the update goes on.\n"
        "zvfirm: the update would run to its end with this plan.\n";
    const std::string plannedFull = planned + full;
    const std::string plannedClosed = planned + closed;
    const std::vector<std::string> update{"--update", "--drive", "0", "--yes", "PKG"};
    // clang-format off
    const Case cases[] = {
        {"list, full", {"--list", "PKG"}, ChildOutput::Full, ChildOutput::File, 1, full.c_str()},
        {"list, closed", {"--list", "PKG"}, ChildOutput::Closed, ChildOutput::File, 1, closed.c_str()},
        {"list, written", {"--list", "PKG"}, ChildOutput::File, ChildOutput::File, 0, ""},
        {"dry run, full", {"--dry-run", "--drive", "0", "PKG"}, ChildOutput::Full, ChildOutput::File, 1,
         plannedFull.c_str()},
        {"dry run, closed", {"--dry-run", "--drive", "0", "PKG"}, ChildOutput::Closed, ChildOutput::File, 1,
         plannedClosed.c_str()},
        {"help, full", {"--help"}, ChildOutput::Full, ChildOutput::File, 1, full.c_str()},
        {"help, closed", {"--help"}, ChildOutput::Closed, ChildOutput::File, 1, closed.c_str()},
        {"version, full", {"--version"}, ChildOutput::Full, ChildOutput::File, 1, full.c_str()},
        {"update, output full", update, ChildOutput::Full, ChildOutput::File, 0, nullptr},
        {"update, output closed", update, ChildOutput::Closed, ChildOutput::File, 0, nullptr},
        {"update, error output full", update, ChildOutput::File, ChildOutput::Full, 0, nullptr},
        {"update, error output closed", update, ChildOutput::File, ChildOutput::Closed, 0, nullptr},
    };
    // clang-format on
    QuickPackage(package_, "");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> arguments;
        for (const std::string& argument : c.arguments)
            arguments.push_back(argument == "PKG" ? Package() : argument);
        const Outcome run = Start(arguments, {"LANG=C"}, nullptr, c.out, c.errTo);
        EXPECT_FALSE(run.signalled);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
        if (c.errText != nullptr) {
            EXPECT_EQ(run.err, c.errText);
        }
        if (c.arguments.front() == "--update" && c.errTo == ChildOutput::File) {
            EXPECT_NE(run.err.find("Firmware update is completed."), std::string::npos) << run.err;
            EXPECT_EQ(run.err.find("write error"), std::string::npos) << run.err;
        }
    }
}

// The power supply through the real program: the computer on a nearly empty battery (a mock
// UPower on a private system bus, never the machine's own) refuses the update before any
// WRITE BUFFER reaches the drive; a fuller battery asks, and --yes answers; on mains, or
// with no UPower to ask, the update goes on (the latter with a line that says so).
TEST_F(ZvfirmCommandLine, ThePowerSupplyIsCheckedBeforeTheUpdate) {
    if (!test_support::MockUPower::ToolsPresent())
        GTEST_SKIP() << "dbus-daemon or python3-dbusmock is not installed";
    test_support::MockUPower upower(folder_ / "bus");
    fs::create_directory(folder_ / "bus");
    ASSERT_TRUE(upower.StartBus());
    systemBus_ = upower.Address();
    QuickPackage(package_, "");
    // A first chunk that reaches the drive fails the update with a text of its own.
    Drives(std::string(kDemoDrive) + "fault = chunk 0 : sense 09/88/00\n");
    const char* const refusal =
        "Error - Upgrade Program\nThe battery is at 10 %. Connect the computer to mains power "
        "before updating the drive's firmware.\n";
    const char* const question =
        "The computer is running on battery (80 %). An update that is "
        "cut off by an empty battery can leave the drive unusable. "
        "Update anyway?\n[y/n] ";
    struct Case {
        const char* name;
        bool (*start)(test_support::MockUPower&);
        std::vector<std::string> arguments;  // before the package folder
        int exitCode;
        std::vector<std::string> errParts;
        bool sent;  // a chunk reached the drive
    };
    // clang-format off
    const Case cases[] = {
        {"battery at 10 %", [](test_support::MockUPower& m) { return m.StartOnBattery(10); },
         {"--update", "--drive", "0", "--yes"}, 1, {refusal}, false},
        {"battery at 10 %, dry run", [](test_support::MockUPower& m) { return m.StartOnBattery(10); },
         {"--dry-run", "--drive", "0"}, 1, {refusal}, false},
        {"battery at 80 %, no one to answer", [](test_support::MockUPower& m) { return m.StartOnBattery(80); },
         {"--update", "--drive", "0"}, 1, {question + std::string("n (no input)\n")}, false},
        {"battery at 80 %, --yes", [](test_support::MockUPower& m) { return m.StartOnBattery(80); },
         {"--update", "--drive", "0", "--yes"}, 1, {question + std::string("y (--yes)\n")}, true},
        {"on mains", [](test_support::MockUPower& m) { return m.StartOnMains(); },
         {"--update", "--drive", "0"}, 1, {}, true},
        {"no UPower", [](test_support::MockUPower& m) { m.StopUPower(); return true; },
         {"--update", "--drive", "0"}, 1,
         {"zvfirm: the battery could not be checked (UPower not reachable); the update goes on.\n"}, true},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.start(upower));
        std::vector<std::string> arguments = c.arguments;
        arguments.push_back(Package());
        const Outcome run = Run(arguments, {"LANG=C"});
        EXPECT_FALSE(run.signalled);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
        for (const std::string& part : c.errParts)
            EXPECT_NE(run.err.find(part), std::string::npos) << run.err;
        const bool sent = run.err.find("Firmware update is failed.") != std::string::npos;
        EXPECT_EQ(sent, c.sent) << run.err;
        if (!c.sent) {
            EXPECT_EQ(run.err.find("Wait... (Transferring data)"), std::string::npos) << run.err;
        }
        // The dry run names the drive before the checks, and plans nothing after a refusal.
        EXPECT_EQ(run.out.find("WRITE BUFFER"), std::string::npos) << run.out;
        if (c.arguments.front() == "--update") {
            EXPECT_EQ(run.out, "");
        }
    }
}

}  // namespace

namespace {

// What sha256sum itself says of files of the package: its output, run in the folder.
std::string Sha256sum(const fs::path& folder, const std::string& arguments) {
    const std::string command = "cd '" + folder.string() + "' && sha256sum " + arguments;
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[512];
        while (fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
        pclose(pipe);
    }
    return out;
}

// The lines of the dry run's plan: what it sends, answers and waits for.
std::vector<std::string> PlanSteps(const std::string& out) {
    std::vector<std::string> steps;
    for (size_t at = 0; at < out.size();) {
        const size_t end = std::min(out.find('\n', at), out.size());
        const std::string line = out.substr(at, end - at);
        if (line.rfind("sent ", 0) == 0 || line.rfind("not sent ", 0) == 0 ||
            line.rfind("wait ", 0) == 0)
            steps.push_back(line);
        at = end + 1;
    }
    return steps;
}

}  // namespace

// The package's files are held against its SHA256SUMS, made by sha256sum itself; without
// one, --list and --dry-run show the hashes sha256sum would give. A refusal plans nothing
// and sends nothing.
TEST_F(ZvfirmCommandLine, PackageChecksums) {
    QuickPackage(package_, "");
    const std::string sums = Sha256sum(package_, "zorvfirm.ini ZV314K.BIN");
    ASSERT_NE(sums.find("  ZV314K.BIN\n"), std::string::npos) << sums;
    // "<hex>  <name>" as sha256sum writes it is "sha256 <hex>  <name>" here.
    const std::string hashLines = "sha256 " + sums.substr(0, sums.find('\n') + 1) + "sha256 " +
                                  sums.substr(sums.find('\n') + 1);

    for (const char* mode : {"--list", "--dry-run"}) {
        SCOPED_TRACE(mode);
        const bool list = std::string(mode) == "--list";
        const Outcome run = Run(list ? std::vector<std::string>{mode, Package()}
                                     : std::vector<std::string>{mode, "--drive", "0", Package()},
                                {"LANG=C"});
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_NE(run.out.find(hashLines), std::string::npos) << run.out;
    }
    const Outcome planned = Run({"--dry-run", "--drive", "0", Package()}, {"LANG=C"});
    const std::vector<std::string> fullPlan = PlanSteps(planned.out);
    ASSERT_FALSE(fullPlan.empty());

    const std::string image = ReadWhole(package_ / "ZV314K.BIN");
    std::string altered = image;
    altered[0x2000] ^= 0x01;
    struct Case {
        const char* name;
        std::string list;  // SHA256SUMS
        std::string imageBytes;
        const char* locale;
        std::string refusal;  // empty: the update goes on
    };
    const std::string iniLine = sums.substr(0, sums.find('\n') + 1);
    const std::string imageLine = sums.substr(sums.find('\n') + 1);
    // clang-format off
    const Case cases[] = {
        {"sha256sum's list", sums, image, "LANG=C", ""},
        {"sha256sum -b's list", Sha256sum(package_, "-b zorvfirm.ini ZV314K.BIN"), image, "LANG=C", ""},
        {"altered image", sums, altered, "LANG=C",
         "The file ZV314K.BIN does not match its checksum in SHA256SUMS. The package may have been altered or "
         "damaged; download it again."},
        {"altered image, Japanese", sums, altered, "LANG=ja_JP.UTF-8",
         "ファイル ZV314K.BIN が SHA256SUMS のチェックサムと一致しません。"},
        {"configuration not listed", imageLine, image, "LANG=C",
         "The file zorvfirm.ini is not listed in SHA256SUMS. The package may have been altered or damaged; "
         "download it again."},
        {"malformed line", iniLine + "not a checksum\n" + imageLine, image, "LANG=C",
         "Line 2 of SHA256SUMS is not a checksum line."},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteWhole(package_ / "SHA256SUMS", c.list);
        WriteWhole(package_ / "ZV314K.BIN", c.imageBytes);
        const bool refused = !c.refusal.empty();

        const Outcome dryRun = Run({"--dry-run", "--drive", "0", Package()}, {c.locale});
        EXPECT_EQ(dryRun.exitCode, refused ? 1 : 0) << dryRun.err;
        EXPECT_EQ(PlanSteps(dryRun.out), refused ? std::vector<std::string>{} : fullPlan);
        if (refused) {
            EXPECT_NE(dryRun.err.find(c.refusal), std::string::npos) << dryRun.err;
        }

        const Outcome update = Run({"--update", "--drive", "0", "--yes", Package()}, {c.locale});
        EXPECT_EQ(update.exitCode, refused ? 1 : 0) << update.err;
        if (refused) {
            EXPECT_NE(update.err.find(c.refusal), std::string::npos) << update.err;
            // No progress: the transfer never started.
            EXPECT_EQ(update.err.find("%"), std::string::npos) << update.err;
        } else {
            EXPECT_NE(update.err.find("Firmware update is completed."), std::string::npos)
                << update.err;
        }
    }
}

// A drive described with --describe-drive and given back as ZVFIRM_SIMULATE is listed as
// the original was, whatever its identity holds and wherever it was found: the same letter
// or ASPI address, also for a drive that was not the first. The list numbers the drives the
// package can update in the order discovery found them, so a replay of drive 1 alone is
// drive 0; its line is the same all the same.
TEST_F(ZvfirmCommandLine, ADescribedDriveIsListedAsTheOriginal) {
    const std::vector<std::string> state{"LANG=C",
                                         "XDG_STATE_HOME=" + (folder_ / "state").string()};
    const std::string withOther = std::string(kDemoDrive) + kOtherDrive;
    // Two drives of the package: the second one reports another revision.
    std::string secondDemo = kDemoDrive;
    secondDemo.replace(secondDemo.find("1.00"), 4, "1.01");
    const std::string twoDemos = kDemoDrive + secondDemo;
    // clang-format off
    const std::string ini = ReadWhole(package_ / "zorvfirm.ini");
    std::string aspiIni = ini;
    aspiIni.insert(aspiIni.find("[OPTION]\n") + 9, "USE SCSIPASSTHROUGHINTERFACE ON WINNT=NO\n");
    const struct {
        const char* name;
        std::string drives;
        bool aspi = false;  // the package asks for the ASPI manager
        int drive = 0;      // the number of the described drive in the list
        const char* line = "0  D:\\ [";  // how the list shows it
    } cases[] = {
        {"the demo drive", kDemoDrive},
        {"the demo drive through the ASPI manager", kDemoDrive, true, 0, "0  (0,0) "},
        {"a revision that is a terminal command", kEscapingDrive},
        {"tray open, SCSI, zero-padded revision",
         "[drive]\nvendor = ZORVANT\nproduct = \"DVDR   ZV-314K\"\nrevision = \"1\\x00\\x00\\x00\"\n"
         "inquiry_byte3 = 0x00\nmedium = open\nboard_version = 9\n"},
        {"the first of two drives", withOther},
        {"the second of two drives, the first not the package's",
         std::string(kOtherDrive) + kDemoDrive, false, 0, "0  E:\\ ["},
        {"the second of two drives, the first not the package's, ASPI",
         std::string(kOtherDrive) + kDemoDrive, true, 0, "0  (0,1) "},
        {"the second of two drives of the package", twoDemos, false, 1, "1  E:\\ ["},
        {"the second of two drives of the package, ASPI", twoDemos, true, 1, "1  (0,1) "},
        {"a drive on the second adapter, ASPI",
         std::string(kDemoDrive) + "position = (1,5)\n", true, 0, "0  (1,5) "},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Drives(c.drives);
        WriteWhole(package_ / "zorvfirm.ini", c.aspi ? aspiIni : ini);
        const Outcome original = Run({"--list", Package()}, state);
        ASSERT_EQ(original.exitCode, 0) << original.err;
        const std::string listed = ListEntry(original.out, c.drive);
        EXPECT_EQ(listed.rfind(c.line, 0), 0u) << original.out;
        const Outcome described =
            Run({"--describe-drive", std::to_string(c.drive), Package()}, state);
        ASSERT_EQ(described.exitCode, 0) << described.err;
        EXPECT_EQ(described.out.find('\x1b'), std::string::npos);

        Drives(described.out);
        const Outcome replayed = Run({"--list", Package()}, state);
        EXPECT_EQ(replayed.exitCode, 0) << replayed.err;
        if (c.drive == 0) {
            EXPECT_EQ(replayed.out, original.out) << described.out;
        } else {
            // Alone in the replay, the drive is the first the list numbers.
            EXPECT_EQ(ListEntry(replayed.out, 0), "0" + listed.substr(listed.find(' ')))
                << described.out << replayed.out;
        }
    }
}

// Every run's log carries the drive's description, made from what discovery read (no
// command of its own): given back as ZVFIRM_SIMULATE, it is listed as the original.
TEST_F(ZvfirmCommandLine, TheDescriptionInARunLogIsListedAsTheOriginal) {
    QuickPackage(package_, "");
    const std::string ini = ReadWhole(package_ / "zorvfirm.ini");
    std::string aspiIni = ini;
    const size_t option = aspiIni.find("[OPTION]");
    ASSERT_NE(option, std::string::npos) << ini;
    const size_t lineEnd = aspiIni.find('\n', option) + 1;
    aspiIni.insert(lineEnd, "USE SCSIPASSTHROUGHINTERFACE ON WINNT=NO\r\n");
    const struct {
        const char* name;
        std::string drives;
        bool aspi;
    } cases[] = {
        {"the demo drive", kDemoDrive, false},
        {"the second of two drives", std::string(kOtherDrive) + kDemoDrive, false},
        {"the second of two drives, ASPI", std::string(kOtherDrive) + kDemoDrive, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Drives(c.drives);
        WriteWhole(package_ / "zorvfirm.ini", c.aspi ? aspiIni : ini);
        const fs::path log = folder_ / "run.log";
        fs::remove(log);
        const Outcome listed = Run({"--list", Package()}, {"LANG=C"});
        ASSERT_EQ(listed.exitCode, 0) << listed.err;
        const Outcome update = Run(
            {"--update", "--drive", "0", "--yes", "--log", log.string(), Package()}, {"LANG=C"});
        ASSERT_EQ(update.exitCode, 0) << update.err;
        const std::string text = ReadWhole(log);
        const std::string begin = "\nsimulated-drive description:\n";
        const size_t start = text.find(begin);
        const size_t end = text.find("\nend of simulated-drive description\n");
        ASSERT_NE(start, std::string::npos) << text;
        ASSERT_NE(end, std::string::npos) << text;
        const std::string description =
            text.substr(start + begin.size(), end + 1 - start - begin.size());

        Drives(description);
        const Outcome replayed = Run({"--list", Package()}, {"LANG=C"});
        EXPECT_EQ(replayed.exitCode, 0) << replayed.err;
        EXPECT_EQ(replayed.out, listed.out) << description;
    }
}

TEST_F(ZvfirmCommandLine, DescribingADriveThatIsNotListedFails) {
    const std::string state = "XDG_STATE_HOME=" + (folder_ / "state").string();
    // clang-format off
    const struct {
        const char* drives;
        const char* number;
        const char* locale;
        const char* err;
    } cases[] = {
        {kDemoDrive, "1", "LANG=C", "zvfirm: there is no drive 1; zvfirm --list shows the drives.\n"},
        {kDemoDrive, "7", "LANG=ja_JP.UTF-8",
         "zvfirm: ドライブ 7 はありません。zvfirm --list でドライブを確認できます。\n"},
        {kOtherDrive, "0", "LANG=C", "Error - Upgrade Program\nNo drive found.\n"},
        {kOtherDrive, "0", "LANG=ja_JP.UTF-8", "ドライブが見つかりません。"},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.number) + " " + c.locale);
        Drives(c.drives);
        const Outcome run = Run({"--describe-drive", c.number, Package()}, {c.locale, state});
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.out, "");
        EXPECT_NE(run.err.find(c.err), std::string::npos) << run.err;
    }
}

namespace {

// The history of the tests' records folder, line by line.
std::vector<std::string> HistoryLines(const fs::path& stateHome) {
    std::vector<std::string> lines;
    std::ifstream in(stateHome / "zvfirm" / "history.jsonl");
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The package with its own VERSION, not the image's.
const char* const kVersion103Package =
    "[UPGRADEINFORMATION]\r\nINQUIRY=ZORVANT DVDR   ZV-314K  ;\r\nVERSION=1.03\r\n"
    "FIRMWAREFILENAME=ZV314K.BIN\r\nFIRMWAREFILESIZE=262144\r\nBUFFERSIZE=16384\r\n"
    "[OPTION]\r\nUSE BINARY INFORMATION=NO\r\nUSE RESTART=NO\r\nUPDATE WAIT TIME=0\r\n";

}  // namespace

// Each update leaves a record with the revision the drive reported after it, and says that
// revision; --history shows the records newest first, with the revision the drive reports
// now (a new process starts the simulated drive at 1.00 again).
TEST_F(ZvfirmCommandLine, TheHistoryShowsEachUpdateWithTheRevisionReadBack) {
    QuickPackage(package_, "");
    const std::vector<std::string> update{"--update", "--drive", "0", "--yes", Package()};
    Outcome run = Run(update, {"LANG=C"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.err.find("Information - Upgrade Program\nFirmware update is completed.\n\n"
                           "The drive now reports firmware 1.02.\n"),
              std::string::npos)
        << run.err;

    // A package whose VERSION is not the image's: the update completes all the same.
    WriteWhole(package_ / "zorvfirm.ini", kVersion103Package);
    run = Run(update, {"LANG=C"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.err.find("Firmware update is completed.\n\nThe drive still reports firmware "
                           "1.02. Many drives show the new firmware only after a restart or a "
                           "power cycle.\n"),
              std::string::npos)
        << run.err;

    // A failed update is recorded too, with nothing read back.
    Drives(std::string(kDemoDrive) + "fault = chunk 2 : sense 09/88/00\n");
    run = Run(update, {"LANG=C"});
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_EQ(run.err.find("reports firmware"), std::string::npos) << run.err;
    // A dry run is not.
    Drives(kDemoDrive);
    run = Run({"--dry-run", "--drive", "0", Package()}, {"LANG=C"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    ASSERT_EQ(HistoryLines(StateHome()).size(), 3u);

    const nlohmann::json first = nlohmann::json::parse(HistoryLines(StateHome())[0]);
    EXPECT_EQ(first["outcome"], "completed");
    EXPECT_EQ(first["drive_before"]["vendor"], "ZORVANT");
    EXPECT_EQ(first["drive_before"]["product"], "DVDR   ZV-314K");
    EXPECT_EQ(first["drive_before"]["revision"], "1.00");
    EXPECT_EQ(first["revision_read_back"], "1.02");
    EXPECT_EQ(first["package_version"], "1.02");
    EXPECT_EQ(first["package_folder"], Package());
    EXPECT_EQ(first["node"], "D:");
    EXPECT_EQ(first["transport"], "pass-through");
    EXPECT_EQ(first["zvfirm_version"], "0.1.0");
    // The record names the run's support log, which holds the update's commands.
    ASSERT_TRUE(first["log"].is_string()) << first;
    EXPECT_NE(ReadWhole(first["log"].get<std::string>()).find("WRITE BUFFER"), std::string::npos);
    ASSERT_EQ(first["package_files"].size(), 2u);
    EXPECT_EQ(first["package_files"][1]["name"], "ZV314K.BIN");
    EXPECT_EQ(first["package_files"][1]["sha256"].get<std::string>().size(), 64u);

    const std::string rest = "  ZORVANT DVDR   ZV-314K  D:  firmware 1.00 to ";
    run = Run({"--history"}, {"LANG=C"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    std::vector<std::string> lines;
    for (size_t at = 0, end; (end = run.out.find('\n', at)) != std::string::npos; at = end + 1)
        lines.push_back(run.out.substr(at, end - at));
    ASSERT_EQ(lines.size(), 3u) << run.out;
    EXPECT_NE(lines[0].find(rest + "1.03: failed; read back: none; reports now: 1.00"),
              std::string::npos)
        << lines[0];
    EXPECT_NE(lines[1].find(rest + "1.03: completed; read back: 1.02; reports now: 1.00"),
              std::string::npos)
        << lines[1];
    EXPECT_NE(lines[2].find(rest + "1.02: completed; read back: 1.02; reports now: 1.00"),
              std::string::npos)
        << lines[2];

    // Another drive attached now: the records are not its.
    Drives(kOtherDrive);
    run = Run({"--history"}, {"LANG=ja_JP.UTF-8"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(
        run.out.find("  ZORVANT DVDR   ZV-314K  D:  ファームウェア 1.00 → 1.02: 成功、更新後: "
                     "1.02\n"),
        std::string::npos)
        << run.out;
    EXPECT_EQ(run.out.find("現在"), std::string::npos) << run.out;

    Drives(kDemoDrive);
    run = Run({"--history", "--json"}, {"LANG=C"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    const nlohmann::json document = nlohmann::json::parse(run.out, nullptr, false);
    ASSERT_FALSE(document.is_discarded()) << run.out;
    EXPECT_EQ(document["format"], 1);
    ASSERT_EQ(document["records"].size(), 3u);
    EXPECT_EQ(document["records"][0]["outcome"], "failed");
    EXPECT_EQ(document["records"][0]["revision_read_back"], nullptr);
    EXPECT_EQ(document["records"][2]["revision_read_back"], "1.02");
    EXPECT_EQ(document["records"][2]["revision_now"], "1.00");
    EXPECT_EQ(document["skipped_lines"], nlohmann::json::array());
}

// A broken line (a disk that filled up in the middle of one, an edit by hand) is skipped
// with one line on standard error; the records around it are shown.
TEST_F(ZvfirmCommandLine, TheHistorySkipsLinesThatAreNoRecord) {
    QuickPackage(package_, "");
    const Outcome update = Run({"--update", "--drive", "0", "--yes", Package()}, {"LANG=C"});
    ASSERT_EQ(update.exitCode, 0) << update.err;
    const fs::path history = StateHome() / "zvfirm" / "history.jsonl";
    const std::string good = ReadWhole(history);
    WriteWhole(history, good + good.substr(0, 40) + "\n{\"time\": [\n" + good);

    Outcome run = Run({"--history"}, {"LANG=C"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 2) << run.out;
    EXPECT_EQ(run.err,
              "zvfirm: " + history.string() + ": lines that are no record were skipped: 2, 3\n");

    run = Run({"--history", "--json"}, {"LANG=C"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    const nlohmann::json document = nlohmann::json::parse(run.out, nullptr, false);
    ASSERT_FALSE(document.is_discarded()) << run.out;
    EXPECT_EQ(document["records"].size(), 2u);
    EXPECT_EQ(document["skipped_lines"], nlohmann::json::array({2, 3}));
}

// A history that cannot be written is said in one line; the update, its texts and its exit
// status are what they would have been.
TEST_F(ZvfirmCommandLine, AnUnwritableHistoryNeverChangesTheUpdate) {
    QuickPackage(package_, "");
    WriteWhole(StateHome(), "a file where the folder would be");
    const Outcome run = Run({"--update", "--drive", "0", "--yes", Package()}, {"LANG=C"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(
        run.err.find("Firmware update is completed.\n\nThe drive now reports firmware 1.02.\n"),
        std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("zvfirm: the update history cannot be written: " +
                           (StateHome() / "zvfirm").string() + ": Not a directory\n"),
              std::string::npos)
        << run.err;

    const Outcome history = Run({"--history"}, {"LANG=C"});
    EXPECT_EQ(history.exitCode, 1);
    EXPECT_EQ(history.out, "");
    EXPECT_NE(history.err.find("zvfirm: the update history cannot be read: "), std::string::npos)
        << history.err;
}

TEST_F(ZvfirmCommandLine, AnEmptyHistorySaysSo) {
    const Outcome run = Run({"--history"}, {"LANG=C"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "zvfirm: no update has been recorded yet.\n");
    const Outcome json = Run({"--history", "--json"}, {"LANG=C"});
    EXPECT_EQ(json.exitCode, 0) << json.err;
    EXPECT_EQ(nlohmann::json::parse(json.out),
              nlohmann::json({{"format", 1},
                              {"records", nlohmann::json::array()},
                              {"skipped_lines", nlohmann::json::array()}}));
}

// --- The support log ----------------------------------------------------------------------

namespace {

// The run logs zvfirm made in `folder`, oldest first.
std::vector<fs::path> RunLogsIn(const fs::path& folder) {
    std::vector<fs::path> logs;
    if (!fs::is_directory(folder)) return logs;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("zvfirm-", 0) == 0 && name.size() > 4 &&
            name.compare(name.size() - 4, 4, ".log") == 0)
            logs.push_back(entry.path());
    }
    std::sort(logs.begin(), logs.end());
    return logs;
}

size_t CountOf(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// The lines of `text` that begin with `start`.
std::vector<std::string> LinesStartingWith(const std::string& text, const std::string& start) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (line.rfind(start, 0) == 0) lines.push_back(line);
    return lines;
}

// The lines between the header and the footer.
std::vector<std::string> BodyLines(const std::string& text) {
    std::vector<std::string> lines;
    const size_t header = text.find("\ncommands: ");
    const size_t footer = text.find("\noutcome: ");
    if (header == std::string::npos || footer == std::string::npos) return lines;
    const size_t begin = text.find('\n', header + 1) + 1;
    std::istringstream in(text.substr(begin, footer + 1 - begin));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

constexpr const char* kLogNotWritten = "zvfirm: the support log could not be written (";

}  // namespace

// The demo update through the terminal leaves a log of its own in the records' folder with
// every command the update sent: the 16 chunks of the demo image among them.
TEST_F(ZvfirmCommandLine, TheDemoUpdateLeavesALogOfEveryCommand) {
    QuickPackage(package_, "");
    const Outcome listed = Run({"--list", Package()}, {"LANG=C"});
    const std::vector<std::string> hashLines = LinesStartingWith(listed.out, "sha256 ");
    ASSERT_EQ(hashLines.size(), 2u) << listed.out;
    EXPECT_TRUE(RunLogsIn(StateHome() / "zvfirm").empty()) << "--list sends no update";

    const Outcome run = Run({"--update", "--drive", "0", Package()}, {"LANG=C"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err.find(kLogNotWritten), std::string::npos) << run.err;
    const std::vector<fs::path> logs = RunLogsIn(StateHome() / "zvfirm");
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_EQ(fs::status(StateHome() / "zvfirm").permissions() & fs::perms::all,
              fs::perms::owner_all);
    EXPECT_EQ(fs::status(logs[0]).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    const std::string text = ReadWhole(logs[0]);
    SCOPED_TRACE(text);

    EXPECT_EQ(text.rfind("zvfirm support log\nversion: zvfirm 0.1.0\nrun: update\n", 0), 0u);
    EXPECT_NE(text.find("\npackage folder: " + package_.string() + "\n"), std::string::npos);
    // The same hashes --list shows.
    for (const std::string& line : hashLines)
        EXPECT_NE(text.find("\n" + line + "\n"), std::string::npos) << line;
    EXPECT_NE(text.find("\ninquiry: vendor \"ZORVANT \" product \"DVDR   ZV-314K  \" revision "
                        "\"1.00\" byte 3 0x21\n"),
              std::string::npos);
    EXPECT_NE(text.find("\nnode: drive D: (simulated)\ntransport: pass-through (SG_IO)\n"),
              std::string::npos);

    const std::vector<std::string> body = BodyLines(text);
    ASSERT_FALSE(body.empty());
    size_t writeBuffers = 0;
    for (const std::string& line : body) {
        // Every line says when it happened.
        EXPECT_EQ(line.rfind("+", 0), 0u) << line;
        EXPECT_NE(line.find(" s  "), std::string::npos) << line;
        if (line.find("  WRITE BUFFER  cdb 3b ") == std::string::npos) continue;
        ++writeBuffers;
        EXPECT_NE(line.find("  out 16384 bytes  status 00  result 0  took "), std::string::npos)
            << line;
    }
    EXPECT_EQ(writeBuffers, 16u);
    // 15 chunks to download, then the final one that has the drive save its flash.
    EXPECT_EQ(CountOf(text, "  WRITE BUFFER  cdb 3b 04 "), 15u);
    EXPECT_EQ(CountOf(text, "  WRITE BUFFER  cdb 3b 05 "), 1u);
    EXPECT_EQ(CountOf(text, "  READ BOARD INFO  cdb f5 "), 1u) << "the board check comes first";

    const std::string footer =
        "outcome: completed\n"
        "box 1: [Information - Upgrade Program] icon=information buttons=ok answer=ok\n"
        "Firmware update is completed.\n\n"
        "end of log\n";
    ASSERT_GE(text.size(), footer.size());
    EXPECT_EQ(text.substr(text.size() - footer.size()), footer);

    // The dry run leaves one too, with the same commands planned, and its verdict.
    const Outcome dryRun = Run({"--dry-run", "--drive", "0", Package()}, {"LANG=C"});
    ASSERT_EQ(dryRun.exitCode, 0) << dryRun.err;
    const std::vector<fs::path> after = RunLogsIn(StateHome() / "zvfirm");
    ASSERT_EQ(after.size(), 2u);
    const std::string plan = ReadWhole(after[0] == logs[0] ? after[1] : after[0]);
    EXPECT_NE(plan.find("\nrun: dry run"), std::string::npos) << plan;
    EXPECT_EQ(CountOf(plan, "  WRITE BUFFER  cdb 3b "), 16u) << plan;
    EXPECT_NE(plan.find("outcome: the update would run to its end\nsaid on the terminal:\n"
                        "zvfirm: the update would run to its end with this plan.\nend of log\n"),
              std::string::npos)
        << plan;
}

// A refusal, by a safety check or by the package's own checks, is in the log with the exact
// text the user saw, and nothing was written to the drive.
TEST_F(ZvfirmCommandLine, ARefusalIsInTheLog) {
    struct Case {
        const char* name;
        std::string options;    // more lines of the [OPTION] section
        std::string checksums;  // SHA256SUMS; empty: none
        std::string drive;      // more lines of the demo drive's section
        std::string box;        // the footer's box, whole
    };
    const std::string noHash(64, '0');
    // clang-format off
    const Case cases[] = {
        {"a package altered after its checksums were made", "", noHash + "  zorvfirm.ini\n", "",
         "box 1: [Error - Upgrade Program] icon=stop buttons=ok answer=ok\n"
         "The file zorvfirm.ini does not match its checksum in SHA256SUMS. The package may have been "
         "altered or damaged; download it again.\n\n"},
        {"a board newer than the package", "USE PCB VERSION CHECK=1\r\n", "", "",
         "box 1: [Information - Upgrade Program] icon=information buttons=ok answer=ok\n"
         "This firmware upgrade does not apply to your drive. Please \nvisit Zorvant Web Site to check "
         "availability of latest firmware \nfor the drive you have.\n\n"},
        {"a later firmware, and no one to say Yes", "", "", "revision = 1.06\n",
         "box 1: [Information - Upgrade Program] icon=information buttons=yes-no answer=no\n"
         "Drive has later version of firmware than this program. Please \nvisit Zorvant Web Site to check "
         "availability of latest firmware \nfor the drive you have.\n\nDo you continue it ?\n\n"},
    };
    // clang-format on
    const std::string ini = ReadWhole(package_ / "zorvfirm.ini");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(StateHome());
        WriteWhole(package_ / "zorvfirm.ini", ini);
        QuickPackage(package_, c.options);
        fs::remove(package_ / "SHA256SUMS");
        if (!c.checksums.empty()) WriteWhole(package_ / "SHA256SUMS", c.checksums);
        std::string drive = kDemoDrive;
        if (c.drive.find("revision") != std::string::npos)
            drive.erase(drive.find("revision = 1.00\n"), 16);
        Drives(drive + c.drive);

        const Outcome run = Run({"--update", "--drive", "0", Package()}, {"LANG=C"});
        EXPECT_EQ(run.exitCode, 1) << run.err;
        const std::vector<fs::path> logs = RunLogsIn(StateHome() / "zvfirm");
        ASSERT_EQ(logs.size(), 1u) << run.err;
        const std::string text = ReadWhole(logs[0]);
        EXPECT_NE(text.find(" s  box 1 shown: ["), std::string::npos) << text;
        EXPECT_NE(text.find("outcome: not started (refused by a check, or stopped by the user)\n" +
                            c.box + "end of log\n"),
                  std::string::npos)
            << text;
        EXPECT_EQ(text.find("WRITE BUFFER"), std::string::npos) << text;
    }
    fs::remove(package_ / "SHA256SUMS");
}

// The log never goes through a link or over a file, and a log that cannot be written is
// one line on standard error: the update goes on to its end all the same.
TEST_F(ZvfirmCommandLine, ALogIsNeverWrittenUnsafelyAndNeverStopsTheUpdate) {
    QuickPackage(package_, "");
    const fs::path target = folder_ / "someones-file.txt";
    const fs::path elsewhere = folder_ / "elsewhere";
    struct Case {
        const char* name;
        std::function<void()> prepare;
        std::string logOption;  // --log FILE, relative to where zvfirm starts; empty: none
        bool written;           // a log is written: to that file, else in the records' folder
    };
    // clang-format off
    const std::vector<Case> cases = {
        {"--log names a new file", [] {}, "new.log", true},
        {"--log names an existing file", [&] { WriteWhole(folder_ / "old.log", "kept\n"); }, "old.log", false},
        {"--log names a link", [&] { fs::create_symlink(target, folder_ / "link.log"); }, "link.log", false},
        {"--log names a dangling link",
         [&] { fs::create_symlink(folder_ / "made.log", folder_ / "dangling.log"); }, "dangling.log", false},
        // A file where the folder would be made: not even root can make the folder then.
        {"the records' folder cannot be made", [&] { WriteWhole(StateHome(), "a file\n"); }, "", false},
        {"the records' folder is a link", [&] {
             fs::create_directories(StateHome());
             fs::create_directories(elsewhere);
             fs::create_directory_symlink(elsewhere, StateHome() / "zvfirm");
         }, "", false},
        {"the records' folder is there", [] {}, "", true},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(StateHome());
        for (const char* name : {"new.log", "old.log", "link.log", "dangling.log", "made.log"})
            fs::remove(folder_ / name);
        fs::remove_all(elsewhere);
        WriteWhole(target, "someone's file\n");
        c.prepare();

        std::vector<std::string> arguments{"--update", "--drive", "0"};
        if (!c.logOption.empty()) {
            arguments.push_back("--log");
            arguments.push_back(c.logOption);
        }
        arguments.push_back(Package());
        const Outcome run = Run(arguments, {"LANG=C"});
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_NE(run.err.find("Firmware update is completed."), std::string::npos) << run.err;
        EXPECT_EQ(CountOf(run.err, kLogNotWritten), c.written ? 0u : 1u) << run.err;

        EXPECT_EQ(ReadWhole(target), "someone's file\n");
        EXPECT_FALSE(fs::exists(folder_ / "made.log"));
        EXPECT_TRUE(!fs::exists(elsewhere) || fs::is_empty(elsewhere));
        if (c.logOption == "old.log") {
            EXPECT_EQ(ReadWhole(folder_ / "old.log"), "kept\n");
        }
        const std::vector<fs::path> inFolder = RunLogsIn(StateHome() / "zvfirm");
        if (!c.logOption.empty()) {
            EXPECT_TRUE(inFolder.empty()) << "--log takes the place of the folder";
        }
        if (!c.written) continue;
        const fs::path log = !c.logOption.empty() ? folder_ / c.logOption
                             : inFolder.empty()   ? fs::path()
                                                  : inFolder[0];
        ASSERT_FALSE(log.empty());
        EXPECT_EQ(fs::symlink_status(log).permissions() & fs::perms::all,
                  fs::perms::owner_read | fs::perms::owner_write);
        EXPECT_EQ(CountOf(ReadWhole(log), "  WRITE BUFFER  cdb 3b "), 16u);
    }
}

// The newest 50 run logs are kept: the run's own log and the 49 before it; the history and
// any other file of the folder stay.
TEST_F(ZvfirmCommandLine, TheNewestFiftyRunLogsAreKept) {
    QuickPackage(package_, "");
    const fs::path records = StateHome() / "zvfirm";
    fs::create_directories(records);
    std::vector<std::string> older;
    for (int day = 1; day <= 55; ++day) {
        char name[64];
        std::snprintf(name, sizeof name, "zvfirm-2020%02d%02dT120000Z.log", (day - 1) / 28 + 1,
                      (day - 1) % 28 + 1);
        older.push_back(name);
        WriteWhole(records / name, "an older run\n");
    }
    WriteWhole(records / "history.jsonl", "{}\n");
    WriteWhole(records / "notes.txt", "mine\n");

    const Outcome run = Run({"--update", "--drive", "0", Package()}, {"LANG=C"});
    ASSERT_EQ(run.exitCode, 0) << run.err;

    const std::vector<fs::path> logs = RunLogsIn(records);
    EXPECT_EQ(logs.size(), 50u);
    for (size_t i = 0; i < older.size(); ++i)
        EXPECT_EQ(fs::exists(records / older[i]), i >= 6) << older[i];
    ASSERT_FALSE(logs.empty());
    EXPECT_NE(ReadWhole(logs.back()).find("outcome: completed\n"), std::string::npos)
        << "the run's own log is the newest";
    EXPECT_TRUE(fs::exists(records / "history.jsonl"));
    EXPECT_TRUE(fs::exists(records / "notes.txt"));
}
