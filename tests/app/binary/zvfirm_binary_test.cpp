// The real zvfirm program, started in a folder of its own with message boxes written to a
// file (ZVFIRM_MESSAGE_LOG) instead of being shown, and with simulated drives only.
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include "tests/support/child_program.h"
#include "tests/support/temp_folder.h"
#include "tests/support/whole_file.h"

using test_support::ReadWhole;
using test_support::WriteWhole;

namespace fs = std::filesystem;

namespace {

const char* const kZvfirm = ZVFIRM_BINARY;

struct Outcome {
    int exitCode = -1;
    bool signalled = false;
    std::string out;
    std::string err;
    bool boxesShown = false;  // the message log exists
    std::string boxes;
};

class ZvfirmBinary : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(temp_.Path().empty());
        folder_ = temp_.Path();
        package_ = folder_ / "package";
        fs::create_directory(package_);
    }

    // Starts `program` in the package folder with a clean environment plus `extra`.
    Outcome Start(const fs::path& program, const std::vector<std::string>& extra) {
        const fs::path log = folder_ / "boxes.log";
        fs::remove(log);
        // `extra` comes first: the first of two entries of one name is the one read.
        std::vector<std::string> environment(extra);
        for (const std::string& entry : std::vector<std::string>{
                 "PATH=/usr/bin:/bin", "QT_QPA_PLATFORM=offscreen",
                 "ZVFIRM_MESSAGE_LOG=" + log.string(), "TMPDIR=" + folder_.string(),
                 "XDG_RUNTIME_DIR=" + folder_.string(),
                 // The run's records stay in the test's folder.
                 "XDG_STATE_HOME=" + (folder_ / "state").string(),
                 // Nothing started here may reach the machine's own system bus: a restart copy
                 // would ask the real logind to reboot. Unless the test brings a bus of its own,
                 // it reaches none.
                 "DBUS_SYSTEM_BUS_ADDRESS=unix:path=" + (folder_ / "no-system-bus").string()})
            environment.push_back(entry);
        test_support::ChildProgram started;
        started.path = program.string();
        started.environment = environment;
        started.folder = package_;
        started.outputs = folder_;
        const test_support::ChildOutcome ended = test_support::RunChild(started);
        Outcome run;
        run.exitCode = ended.exitCode;
        run.signalled = ended.signalled;
        run.out = ended.out;
        run.err = ended.err;
        run.boxesShown = fs::exists(log);
        if (run.boxesShown) run.boxes = ReadWhole(log);
        return run;
    }

    Outcome Start(const std::vector<std::string>& extra) { return Start(kZvfirm, extra); }

    // One error box as the program logs it.
    static std::string ErrorBox(const std::string& text) {
        return "[Error - Upgrade Program] icon=stop buttons=ok answer=1\n" + text + "\n\n";
    }

    // A package whose configuration names the drive identity and a 16 KiB image.
    void WritePackage(size_t imageBytes, const std::string& options = "") {
        WriteWhole(package_ / "zvfirm.INI",
                   "[UPGRADEINFORMATION]\r\n"
                   "INQUIRY=ZORVANT CD-RW   TEST1234;\r\n"
                   "VERSION=1.01\r\n"
                   "FIRMWAREFILENAME=FW.BIN\r\n"
                   "FIRMWAREFILESIZE=16384\r\n"
                   "[OPTION]\r\n" +
                       options);
        WriteWhole(package_ / "FW.BIN", std::string(imageBytes, '\0'));
    }

    // A simulated drive; nothing real is touched while it is attached.
    std::string SimulatedDrive(const std::string& product) {
        const fs::path description = folder_ / "drive.sim";
        WriteWhole(description,
                   "[drive]\nvendor = ZORVANT\nproduct = \"" + product + "\"\nrevision = 1.00\n");
        return "ZVFIRM_SIMULATE=" + description.string();
    }

    test_support::TempFolder temp_{"zvfirm-binary"};
    fs::path folder_;
    fs::path package_;
};

TEST_F(ZvfirmBinary, EmptyFolderReportsTheMissingConfigurationInTheUsersLanguage) {
    struct Case {
        const char* locale;
        const char* text;
    };
    // clang-format off
    const Case cases[] = {
        {"LANG=C", "INI file not found. (Code 1)"},
        {"LANG=de_DE.UTF-8", "INI file not found. (Code 1)"},
        {"LANG=ja_JP.UTF-8", "INIファイルが見つかりません。(Code 1)"},
        {"LC_ALL=ja_JP.UTF-8", "INIファイルが見つかりません。(Code 1)"},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale);
        const Outcome run = Start({c.locale});
        // Scripts and the desktop tell a failed start by the status.
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.boxes, ErrorBox(c.text));
        EXPECT_EQ(run.out, "");
    }
}

// The log may lie in a folder others can write to: a link planted at its name is not
// followed, and the box still reaches the user on the error output.
TEST_F(ZvfirmBinary, MessageLogDoesNotFollowALinkAtItsName) {
    const fs::path victim = folder_ / "victim";
    WriteWhole(victim, "untouched");
    const fs::path planted = folder_ / "planted.log";
    fs::create_symlink(victim, planted);

    const Outcome run = Start({"LANG=C", "ZVFIRM_MESSAGE_LOG=" + planted.string()});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(ReadWhole(victim), "untouched");
    EXPECT_NE(run.err.find("INI file not found. (Code 1)"), std::string::npos) << run.err;
}

TEST_F(ZvfirmBinary, ShortImageIsAReadingFailure) {
    WritePackage(16383);
    const Outcome run = Start({"LANG=en_US.UTF-8"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.boxes, ErrorBox("Firmware file reading failure. (Code 12)"));
    EXPECT_EQ(run.out, "");
}

TEST_F(ZvfirmBinary, NoMatchingDriveEndsWithNoDriveFound) {
    WritePackage(16384);
    const Outcome run = Start({"LANG=ja_JP.UTF-8", SimulatedDrive("DVD-RW  OTHER   ")});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.boxes, ErrorBox("ドライブが見つかりません。"));
    EXPECT_EQ(run.out, "");
}

// The dialogs that follow discovery wait for the user: scripts/test-e2e.sh drives them
// under a virtual X server, on both transports.

// Waits the real 8 seconds of the restart copy. With no system bus there is no logind to ask.
TEST_F(ZvfirmBinary, RestartCopyReadsNoConfigurationAndSaysWhenItCannotReboot) {
    // Every configuration it could read is broken, so reading one would show a box.
    WriteWhole(package_ / "REB_0001.INI", "");
    WriteWhole(package_ / "zorvfirm.ini", "");
    const fs::path copy = package_ / "REB_0001.EXE";
    fs::copy_file(kZvfirm, copy);
    fs::permissions(copy, fs::perms::owner_all);

    const Outcome run = Start(copy, {"LANG=C"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.boxes, ErrorBox("Can't reboot.")) << run.err;
}

// A program whose name only begins with "REB" is no restart copy: it reads its package
// like any other (here there is none) and never waits for or asks for a reboot.
TEST_F(ZvfirmBinary, OtherNamesBeginningWithREBRunNormally) {
    for (const char* name : {"REBOOT", "REB_0001", "REB_00AF.EXE", "REB_12G4.EXE"}) {
        SCOPED_TRACE(name);
        const fs::path copy = package_ / name;
        fs::copy_file(kZvfirm, copy, fs::copy_options::overwrite_existing);
        fs::permissions(copy, fs::perms::owner_all);

        const Outcome run = Start(copy, {"LANG=C"});
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.boxes, ErrorBox("INI file not found. (Code 1)")) << run.err;
        fs::remove(copy);
    }
}

// An X server of the test's own (Xvfb on a display number it picks), for the dialogs that
// need a user's key press. It never resets: by default an X server starts over whenever its
// last client has gone, and a test's short-lived clients (each run of the program checks
// the display, then connects) would meet it in the middle of that, refused at random.
class VirtualDisplay {
public:
    // With `authority`, an authority file, the server admits only the clients that hold
    // one of its cookies.
    explicit VirtualDisplay(const std::string& authority = "") {
        int ready[2];
        if (pipe(ready) != 0) return;
        server_ = fork();
        if (server_ == 0) {
            close(ready[0]);
            const int null = open("/dev/null", O_RDWR);
            dup2(null, 0);
            dup2(null, 1);
            dup2(null, 2);
            const std::string fd = std::to_string(ready[1]);
            if (authority.empty())
                execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24",
                       "-nolisten", "tcp", "-noreset", static_cast<char*>(nullptr));
            else
                execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "640x480x24",
                       "-nolisten", "tcp", "-noreset", "-auth", authority.c_str(),
                       static_cast<char*>(nullptr));
            _exit(127);
        }
        close(ready[1]);
        // The server writes its display number once it accepts clients.
        std::string number;
        char c = 0;
        while (read(ready[0], &c, 1) == 1 && c != '\n') number += c;
        close(ready[0]);
        if (!number.empty()) name_ = ":" + number;
    }
    ~VirtualDisplay() {
        if (server_ <= 0) return;
        kill(server_, SIGTERM);
        waitpid(server_, nullptr, 0);
    }
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    // ":N", or empty when no server could be started.
    const std::string& Name() const { return name_; }

private:
    pid_t server_ = -1;
    std::string name_;
};

// The first line xdotool prints for `arguments` on `display`; empty when it fails.
std::string Xdotool(const std::string& display, const std::string& arguments) {
    const std::string command = "DISPLAY=" + display + " timeout 30 xdotool " + arguments;
    std::FILE* output = popen(command.c_str(), "r");
    if (output == nullptr) return "";
    char line[256] = {};
    const bool got = std::fgets(line, sizeof line, output) != nullptr;
    pclose(output);
    std::string text = got ? line : "";
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
}

bool OnPath(const char* tool) {
    return std::system(("command -v " + std::string(tool) + " >/dev/null 2>&1").c_str()) == 0;
}

// A display that Qt cannot use ends as a missing display does, with one line and status 1,
// never with Qt's abort: a platform Qt has no plugin for, an X server that refuses the
// client. The same server lets the holder of its cookie in.
TEST_F(ZvfirmBinary, ADisplayQtCannotUseEndsWithOneLine) {
    if (!OnPath("Xvfb") || !OnPath("xauth")) GTEST_SKIP() << "needs Xvfb and xauth";
    const std::string cookie = "0123456789abcdef0123456789abcdef";
    // The server takes every cookie of its file, whatever display the entry names; a client
    // looks for the entry of the display it connects to, whose number the server picks when
    // it starts (another test's server may hold :0). So the client's file is written after.
    const fs::path serverCookies = folder_ / "server.xauth";
    ASSERT_EQ(std::system(
                  ("xauth -q -f " + serverCookies.string() + " add :0 . " + cookie + " 2>/dev/null")
                      .c_str()),
              0);
    const VirtualDisplay display(serverCookies.string());
    ASSERT_FALSE(display.Name().empty()) << "Xvfb did not start";
    const fs::path cookies = folder_ / "client.xauth";
    ASSERT_EQ(std::system(("xauth -q -f " + cookies.string() + " add " + display.Name() + " . " +
                           cookie + " 2>/dev/null")
                              .c_str()),
              0);
    const std::string noDisplay =
        "zvfirm: no display can be opened (neither DISPLAY nor WAYLAND_DISPLAY can be reached); "
        "on a terminal use zvfirm --list or zvfirm --update --drive N [PACKAGE_FOLDER].\n";

    struct Case {
        const char* name;
        std::vector<std::string> environment;
        std::string errStart;  // standard error begins so
        std::string errPart;   // and holds this
        bool boxShown;         // the program went on to its first box instead
    };
    // clang-format off
    const Case cases[] = {
        {"a platform Qt has no plugin for", {"QT_QPA_PLATFORM=no-such-platform"},
         "zvfirm: the display cannot be used (", "\"no-such-platform\"", false},
        {"the same in Japanese", {"QT_QPA_PLATFORM=no-such-platform", "LANG=ja_JP.UTF-8"},
         "zvfirm: ディスプレイを使えません (", "端末では zvfirm --list", false},
        {"an X server that refuses the client",
         {"QT_QPA_PLATFORM=xcb", "DISPLAY=" + display.Name(), "XAUTHORITY=" + (folder_ / "none").string()},
         noDisplay, "", false},
        {"no platform named, X server refuses",
         {"QT_QPA_PLATFORM=", "DISPLAY=" + display.Name(), "XAUTHORITY=" + (folder_ / "none").string()},
         noDisplay, "", false},
        {"the cookie's holder is let in",
         {"QT_QPA_PLATFORM=xcb", "DISPLAY=" + display.Name(), "XAUTHORITY=" + cookies.string()},
         "", "", true},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> environment = c.environment;
        environment.push_back("LANG=C");
        const Outcome run = Start(environment);
        EXPECT_FALSE(run.signalled) << "ended by a signal: Qt's abort\n" << run.err;
        // The empty package folder: the first box says that the configuration is missing.
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.boxesShown, c.boxShown) << run.err;
        if (c.boxShown) continue;
        EXPECT_EQ(run.err.rfind(c.errStart, 0), 0u) << run.err;
        EXPECT_NE(run.err.find(c.errPart), std::string::npos) << run.err;
        // One line, and nothing else said by Qt or the X library.
        EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
        EXPECT_EQ(run.out, "");
    }
}

// SIGTERM while the dialog updates the drive (a logout, Ctrl+C in the terminal that started
// it) is refused: the update runs to its end and says so. Once it is over, the same signal
// ends the program as it always did.
TEST_F(ZvfirmBinary, TheDialogRefusesSignalsWhileItUpdatesAndNotAfter) {
    if (!OnPath("Xvfb") || !OnPath("xdotool")) GTEST_SKIP() << "needs Xvfb and xdotool";
    const VirtualDisplay display;
    ASSERT_FALSE(display.Name().empty()) << "Xvfb did not start";

    // The demo package without its notice, waiting 6 s for the flash after the final chunk.
    std::string ini = ReadWhole(fs::path(ZV_SOURCE_DIR) / "examples/demo/zorvfirm.ini");
    for (const char* line : {"USE DVDRW CAUTION=YES", "UPDATE WAIT TIME="}) {
        const size_t at = ini.find(line);
        ASSERT_NE(at, std::string::npos) << line;
        ini.erase(at, ini.find('\n', at) + 1 - at);
    }
    WriteWhole(package_ / "zorvfirm.ini", ini + "UPDATE WAIT TIME=6\r\n");
    ASSERT_EQ(std::system(
                  (std::string(ZV_MAKE_IMAGE) + " " + (package_ / "ZV314K.BIN").string()).c_str()),
              0);
    const fs::path description = folder_ / "drive.sim";
    WriteWhole(description,
               "[drive]\nvendor = ZORVANT\nproduct = \"DVDR   ZV-314K\"\nrevision = 1.00\n"
               "medium = loaded\nboard_version = 2\nimage_size = 262144\nflash_ms = 0\n");
    const fs::path log = folder_ / "boxes.log";

    test_support::ChildProgram program;
    program.path = kZvfirm;
    program.environment = {"PATH=/usr/bin:/bin",
                           "LANG=C",
                           "DISPLAY=" + display.Name(),
                           "QT_QPA_PLATFORM=xcb",
                           "ZVFIRM_SIMULATE=" + description.string(),
                           "ZVFIRM_MESSAGE_LOG=" + log.string(),
                           "TMPDIR=" + folder_.string(),
                           "XDG_RUNTIME_DIR=" + folder_.string(),
                           "XDG_STATE_HOME=" + (folder_ / "state").string(),
                           "DBUS_SYSTEM_BUS_ADDRESS=unix:path=" + (folder_ / "no-bus").string()};
    program.folder = package_;
    program.outputs = folder_;

    bool pressed = false;
    bool refusedSent = false;
    bool logEmptyWhenSent = false;
    bool afterSent = false;
    const test_support::ChildOutcome ended =
        test_support::RunChild(program, [&](pid_t child, const std::string&) {
            if (!pressed) {
                pressed = true;
                // The main dialog, with the demo drive chosen: Enter presses UPDATE.
                const std::string window = Xdotool(
                    display.Name(), "search --sync --onlyvisible --pid " + std::to_string(child));
                if (window.empty()) {
                    ADD_FAILURE() << "no main dialog";
                    kill(child, SIGKILL);
                    return;
                }
                Xdotool(display.Name(), "windowfocus --sync " + window + " key Return");
                // The transfer takes a moment; then 6 s of flash wait.
                std::this_thread::sleep_for(std::chrono::milliseconds(1500));
                logEmptyWhenSent = !fs::exists(log);
                kill(child, SIGTERM);
                refusedSent = true;
                return;
            }
            if (!afterSent &&
                ReadWhole(log).find("Firmware update is completed.") != std::string::npos) {
                kill(child, SIGTERM);
                afterSent = true;
            }
        });
    EXPECT_TRUE(refusedSent);
    EXPECT_TRUE(logEmptyWhenSent) << "the first signal came after the update";
    EXPECT_EQ(ReadWhole(log),
              "[Information - Upgrade Program] icon=information buttons=ok answer=1\n"
              "Firmware update is completed.\n\n");
    EXPECT_TRUE(afterSent);
    EXPECT_TRUE(ended.signalled) << "exit " << ended.exitCode;
    EXPECT_EQ(ended.signal, SIGTERM);
}

// UPDATE in the dialog, on the demo package: the run's support log holds every command of
// the update, its 16 chunks among them, and the outcome box the dialog showed.
TEST_F(ZvfirmBinary, TheDialogsUpdateLeavesALogOfEveryCommand) {
    if (!OnPath("Xvfb") || !OnPath("xdotool")) GTEST_SKIP() << "needs Xvfb and xdotool";
    const VirtualDisplay display;
    ASSERT_FALSE(display.Name().empty()) << "Xvfb did not start";

    std::string ini = ReadWhole(fs::path(ZV_SOURCE_DIR) / "examples/demo/zorvfirm.ini");
    for (const char* line : {"USE DVDRW CAUTION=YES", "UPDATE WAIT TIME="}) {
        const size_t at = ini.find(line);
        ASSERT_NE(at, std::string::npos) << line;
        ini.erase(at, ini.find('\n', at) + 1 - at);
    }
    WriteWhole(package_ / "zorvfirm.ini", ini + "UPDATE WAIT TIME=0\r\n");
    ASSERT_EQ(std::system(
                  (std::string(ZV_MAKE_IMAGE) + " " + (package_ / "ZV314K.BIN").string()).c_str()),
              0);
    const fs::path description = folder_ / "drive.sim";
    WriteWhole(description,
               "[drive]\nvendor = ZORVANT\nproduct = \"DVDR   ZV-314K\"\nrevision = 1.00\n"
               "medium = loaded\nboard_version = 2\nimage_size = 262144\nflash_ms = 0\n");
    const fs::path records = folder_ / "state" / "zvfirm";

    test_support::ChildProgram program;
    program.path = kZvfirm;
    program.environment = {"PATH=/usr/bin:/bin",
                           "LANG=C",
                           "DISPLAY=" + display.Name(),
                           "QT_QPA_PLATFORM=xcb",
                           "ZVFIRM_SIMULATE=" + description.string(),
                           "ZVFIRM_MESSAGE_LOG=" + (folder_ / "boxes.log").string(),
                           "TMPDIR=" + folder_.string(),
                           "XDG_RUNTIME_DIR=" + folder_.string(),
                           "XDG_STATE_HOME=" + (folder_ / "state").string(),
                           "DBUS_SYSTEM_BUS_ADDRESS=unix:path=" + (folder_ / "no-bus").string()};
    program.folder = package_;
    program.outputs = folder_;

    bool pressed = false;
    std::string logText;
    const test_support::ChildOutcome ended =
        test_support::RunChild(program, [&](pid_t child, const std::string&) {
            if (!pressed) {
                pressed = true;
                const std::string window = Xdotool(
                    display.Name(), "search --sync --onlyvisible --pid " + std::to_string(child));
                if (window.empty()) {
                    ADD_FAILURE() << "no main dialog";
                    kill(child, SIGKILL);
                    return;
                }
                Xdotool(display.Name(), "windowfocus --sync " + window + " key Return");
                return;
            }
            // The dialog stays open after the update; it is closed once the log has ended.
            if (!fs::is_directory(records)) return;
            for (const auto& entry : fs::directory_iterator(records)) {
                if (entry.path().extension() != ".log") continue;  // the history beside it
                logText = ReadWhole(entry.path());
                if (logText.find("end of log\n") != std::string::npos) kill(child, SIGTERM);
            }
        });
    EXPECT_TRUE(ended.signalled) << "exit " << ended.exitCode << ": " << ended.err;
    size_t writeBuffers = 0;
    for (size_t at = logText.find("  WRITE BUFFER  cdb 3b "); at != std::string::npos;
         at = logText.find("  WRITE BUFFER  cdb 3b ", at + 1))
        ++writeBuffers;
    EXPECT_EQ(writeBuffers, 16u) << logText;
    EXPECT_NE(logText.find("\ninquiry: vendor \"ZORVANT \" product \"DVDR   ZV-314K  \""),
              std::string::npos)
        << logText;
    EXPECT_NE(logText.find("outcome: completed\n"
                           "box 1: [Information - Upgrade Program] icon=information buttons=ok "
                           "answer=ok\nFirmware update is completed.\n\nend of log\n"),
              std::string::npos)
        << logText;
}

}  // namespace
