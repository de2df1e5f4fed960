#include "tests/qemu/two_updates_check.h"

#include <fcntl.h>
#include <scsi/sg.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "app/run_services.h"
#include "cli/command_line.h"
#include "cli/command_line_settings.h"
#include "cli/terminal_message_boxes.h"
#include "cli/terminal_program.h"
#include "config/program_values.h"
#include "platform/platform.h"
#include "platform/refused_signals.h"
#include "platform/standard_streams.h"
#include "tests/qemu/guest_drives.h"
#include "tests/qemu/probe_report.h"

namespace fs = std::filesystem;

namespace {

// The flash wait of the package: the first process holds the drive at least this long
// after its transfer, while the second one starts, discovers and asks for the drive.
constexpr int kWaitSeconds = 10;
constexpr int kImageSize = 8192;
constexpr int64_t kProcessLimitMs = 120 * 1000;

constexpr char kRefusal[] = "The drive is in use by another program.";
constexpr char kFlashing[] = "Wait... (Running Firmware upgrade procedure)";
constexpr char kCompleted[] = "Firmware update is completed.";
// scsi_debug's identity, the one drive of the guest that takes a download.
constexpr char kDebugIdentity[] = "Linux   scsi_debug      ";

std::string ReadWhole(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool WriteWhole(const fs::path& file, const std::string& text) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << text;
    return static_cast<bool>(out.flush());
}

// A package for scsi_debug: one 8 KiB image and no identity block in it, so that the
// package's INQUIRY line names the drive; a flash wait that leaves the second process time.
bool WritePackage(const fs::path& folder, bool passThrough) {
    std::string ini =
        "[UPGRADEINFORMATION]\r\n"
        "INQUIRY=" +
        std::string(kDebugIdentity) +
        ";\r\n"
        "VERSION=9.99\r\n"
        "FIRMWAREFILENAME=SDEBUG.BIN\r\n"
        "FIRMWAREFILESIZE=" +
        std::to_string(kImageSize) + "\r\nBUFFERSIZE=" + std::to_string(kImageSize) +
        "\r\n[OPTION]\r\nUSE BINARY INFORMATION=NO\r\nUSE RESTART=NO\r\n"
        "UPDATE WAIT TIME=" +
        std::to_string(kWaitSeconds) + "\r\n";
    if (!passThrough) ini += "USE SCSIPASSTHROUGHINTERFACE ON WINNT=NO\r\n";
    std::string image(kImageSize, '\0');
    for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<char>(i * 13 + 5);
    return WriteWhole(folder / "sdebug.ini", ini) && WriteWhole(folder / "SDEBUG.BIN", image);
}

struct Child {
    pid_t pid = -1;
    fs::path err;  // its standard error
};

struct Ended {
    bool exited = false;
    int status = -1;
    std::string err;
};

// Starts this probe as `zvfirm` (a link of that name, so that /proc names the holder as it
// would name the program) with the update's arguments, in a clean environment: no system
// bus, its records in the package's own folder.
Child StartZvfirm(const fs::path& folder, const char* name) {
    Child child;
    child.err = folder / (std::string(name) + ".err");
    const fs::path out = folder / (std::string(name) + ".out");
    const std::string program = (folder / "zvfirm").string();
    const std::string package = (folder / "sdebug.ini").string();
    const std::string state = "XDG_STATE_HOME=" + (folder / "state").string();
    const char* const arguments[] = {program.c_str(), "--as-zvfirm",   "--update", "--drive", "0",
                                     "--yes",         package.c_str(), nullptr};
    const char* const environment[] = {"PATH=/bin", "LANG=C",
                                       "DBUS_SYSTEM_BUS_ADDRESS=unix:path=/nonexistent",
                                       state.c_str(), nullptr};
    std::fflush(stdout);
    child.pid = fork();
    if (child.pid == 0) {
        const int in = open("/dev/null", O_RDONLY);
        const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int e = open(child.err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || o < 0 || e < 0 || dup2(in, 0) < 0 || dup2(o, 1) < 0 || dup2(e, 2) < 0)
            _exit(127);
        execve(program.c_str(), const_cast<char* const*>(arguments),
               const_cast<char* const*>(environment));
        _exit(127);
    }
    return child;
}

// Waits for the child to end, at most kProcessLimitMs; one that takes longer is killed.
Ended WaitFor(const Child& child) {
    Ended ended;
    if (child.pid <= 0) return ended;
    const int64_t start = NowMs();
    int status = 0;
    pid_t done = 0;
    while ((done = waitpid(child.pid, &status, WNOHANG)) == 0 && NowMs() - start < kProcessLimitMs)
        PauseMs(50);
    if (done == 0) {
        kill(child.pid, SIGKILL);
        waitpid(child.pid, &status, 0);
    }
    ended.exited = done == child.pid && WIFEXITED(status);
    ended.status = ended.exited ? WEXITSTATUS(status) : -1;
    ended.err = ReadWhole(child.err);
    return ended;
}

// Until `text` shows in the child's standard error (true), or the child has ended or the
// limit has passed (false).
bool WaitForText(const Child& child, const char* text) {
    const int64_t start = NowMs();
    while (NowMs() - start < kProcessLimitMs) {
        if (ReadWhole(child.err).find(text) != std::string::npos) return true;
        // An ended child is left to WaitFor (WNOWAIT).
        siginfo_t info{};
        if (waitid(P_PID, static_cast<id_t>(child.pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
            info.si_pid == child.pid)
            return ReadWhole(child.err).find(text) != std::string::npos;
        PauseMs(50);
    }
    return false;
}

void PrintIndented(const char* who, const std::string& text) {
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) std::printf("  %s| %s\n", who, line.c_str());
}

// The generic node of scsi_debug as sysfs shows it now ("/dev/sg0"); empty when none.
std::string DebugGenericNode() {
    for (const GuestDrive& drive : FindGuestDrives()) {
        if (drive.kind == nullptr || !IsDebugTarget(*drive.kind)) continue;
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(
                 fs::path("/sys/class/block") / drive.blockName / "device" / "scsi_generic", error))
            return "/dev/" + entry.path().filename().string();
    }
    return {};
}

// One command without data through SG_IO on `node`; true when the drive answered GOOD.
bool SendBare(const std::string& node, const uint8_t (&cdb)[6]) {
    const int descriptor = open(node.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) return false;
    uint8_t command[6];
    std::memcpy(command, cdb, sizeof command);
    uint8_t sense[32] = {};
    sg_io_hdr_t header{};
    header.interface_id = 'S';
    header.dxfer_direction = SG_DXFER_NONE;
    header.cmd_len = sizeof command;
    header.cmdp = command;
    header.mx_sb_len = sizeof sense;
    header.sbp = sense;
    header.timeout = 10000;
    const bool sent = ioctl(descriptor, SG_IO, &header) == 0;
    close(descriptor);
    return sent && header.status == 0 && header.host_status == 0 && header.driver_status == 0;
}

// The update leaves scsi_debug stopped (its tray opened): START UNIT, then TEST UNIT READY
// until its unit attentions are told.
bool StartDebugUnit(const std::string& node) {
    const uint8_t start[6] = {0x1B, 0, 0, 0, 0x01, 0};
    const uint8_t ready[6] = {0x00, 0, 0, 0, 0, 0};
    SendBare(node, start);
    for (int i = 0; i < 6; ++i)
        if (SendBare(node, ready)) return true;
    return false;
}

}  // namespace

int RunAsZvfirm(int argc, char** argv) {
    // What the program's entry does before the window framework would start; the terminal
    // update needs nothing of it.
    platform::PrepareStandardStreams();
    platform::TakeTerminationSignals();
    const CommandLine line = ParseCommandLine(argc, argv);
    const bool japanese = platform::Platform().System->UserDefaultLcid() == kLcidJapanese;
    TerminalMessageBoxes terminalBoxes(stderr, isatty(STDIN_FILENO) ? stdin : nullptr, line.Yes,
                                       japanese);
    const RunSettings settings = RunSettingsForCommandLine(line);
    // No window here: the terminal's boxes stand in for the shown ones too.
    RunServices services(settings, terminalBoxes, std::cerr, &terminalBoxes);
    const std::optional<int> status = StartFromCommandLine(line);
    return status.value_or(100);
}

void CheckTwoUpdates(const char* part, bool passThrough) {
    std::printf("-- %s: two zvfirm processes update scsi_debug from the same package\n", part);
    const fs::path folder = fs::path("/tmp") / (passThrough ? "two-pass-through" : "two-aspi");
    std::error_code error;
    fs::remove_all(folder, error);
    fs::create_directories(folder / "state", error);
    const std::string self = fs::read_symlink("/proc/self/exe", error).string();
    fs::create_symlink(self, folder / "zvfirm", error);
    const std::string node = DebugGenericNode();
    if (error || node.empty() || !WritePackage(folder, passThrough)) {
        Verdict(false,
                "%s two updates: the package, the program's link and scsi_debug's node "
                "(\"%s\") are ready",
                part, node.c_str());
        return;
    }
    StartDebugUnit(node);

    const Child first = StartZvfirm(folder, "first");
    // The first holds the drive from before its first command until its worker has ended;
    // once it is in its flash wait it holds it for that wait at least.
    const bool flashing = WaitForText(first, kFlashing);
    const int openWhileHeld = flashing ? OpenInAnotherProcess(node) : -1;
    Ended second;
    if (flashing) second = WaitFor(StartZvfirm(folder, "second"));
    const Ended firstEnded = WaitFor(first);
    const int openAfterwards = OpenInAnotherProcess(node);
    PrintIndented("first", firstEnded.err);
    PrintIndented("second", second.err);

    Verdict(flashing && openWhileHeld == EBUSY,
            "%s two updates: the first process reaches its flash wait holding %s (another "
            "open fails with %d, EBUSY %d)",
            part, node.c_str(), openWhileHeld, EBUSY);
    const std::string refusal = std::string(kRefusal) + "\n\nProgram: zvfirm (process ID " +
                                std::to_string(first.pid) + ")";
    Verdict(second.exited && second.status == 1 && second.err.find(refusal) != std::string::npos &&
                second.err.find("Wait...") == std::string::npos &&
                second.err.find("Firmware update is") == std::string::npos,
            "%s two updates: the second process is refused with \"%s\" naming the first "
            "(process ID %d) and ends with 1, before its worker (ended %s, status %d)",
            part, kRefusal, static_cast<int>(first.pid), second.exited ? "normally" : "not",
            second.status);
    Verdict(firstEnded.exited && firstEnded.status == 0 &&
                firstEnded.err.find(kCompleted) != std::string::npos &&
                firstEnded.err.find(kRefusal) == std::string::npos,
            "%s two updates: the first process completes (\"%s\", status %d)", part, kCompleted,
            firstEnded.status);
    Verdict(openAfterwards == 0,
            "%s two updates: once the first has ended, %s opens in another process (%d)", part,
            node.c_str(), openAfterwards);
    Verdict(StartDebugUnit(node), "%s two updates: scsi_debug is ready again after START UNIT",
            part);
}
