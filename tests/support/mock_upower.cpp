/*
 * Runs a private dbus-daemon and a python-dbusmock UPower as forked children in the given folder,
 * and talks to them with dbus-send through popen. The UPower starts can only succeed once StartBus
 * has the bus answering, because they wait for the mock to own its name on that bus. StartOnMains
 * and StartOnBattery then add a battery and a display device through the mock's own methods, and
 * count a reply containing "Error" as failure. At destruction each child gets SIGTERM, then
 * SIGKILL if it has not ended within ten seconds.
 */
#include "tests/support/mock_upower.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace test_support {

namespace {

constexpr const char* kPython = "/usr/bin/python3";

// Polls `ready` every 50 ms until `seconds` have passed, then asks once more, so a condition met
// right at the deadline still counts.
template <typename Ready>
bool WaitFor(Ready ready, int seconds) {
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < giveUp) {
        if (ready()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return ready();
}

// Starts `argv` with the test's environment (which names the private bus) in `folder`, its
// outputs appended to files there.
pid_t Start(const std::vector<std::string>& argv, const fs::path& folder) {
    // Copied so that execv gets non-const char pointers; argp points into `args`.
    std::vector<std::string> args = argv;
    std::vector<char*> argp;
    for (std::string& arg : args) argp.push_back(arg.data());
    argp.push_back(nullptr);
    // The log is named after the program file, such as dbus-daemon.log or python3.log, and is
    // opened for appending so that restarts keep earlier output.
    const std::string log = (folder / (fs::path(argv[0]).filename().string() + ".log")).string();
    const pid_t child = fork();
    if (child == 0) {
        const int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        if (fd < 0 || chdir(folder.c_str()) != 0) _exit(126);
        dup2(fd, 1);
        dup2(fd, 2);
        // execv inherits the test's environment, including DBUS_SYSTEM_BUS_ADDRESS, and does no
        // PATH search, so argp[0] must be a full path.
        execv(argp[0], argp.data());
        _exit(127);
    }
    return child;
}

// The id is set to -1 afterwards, so stopping twice or stopping a child never started does
// nothing.
void Stop(pid_t& child) {
    if (child <= 0) return;
    kill(child, SIGTERM);
    int status = 0;
    // waitpid returns the child's id only once it has ended.
    const bool ended = WaitFor([&] { return waitpid(child, &status, WNOHANG) == child; }, 10);
    if (!ended) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
    }
    child = -1;
}

}  // namespace

bool MockUPower::ToolsPresent() {
    if (access("/usr/bin/dbus-daemon", X_OK) != 0 || access("/usr/bin/dbus-send", X_OK) != 0 ||
        access(kPython, X_OK) != 0)
        return false;
    // std::system returns 0 only when python3 imports dbusmock and exits normally.
    return std::system("/usr/bin/python3 -c 'import dbusmock' >/dev/null 2>&1") == 0;
}

MockUPower::MockUPower(fs::path folder) : folder_(std::move(folder)) {
    // Before anything else can open a connection to a system bus.
    setenv("DBUS_SYSTEM_BUS_ADDRESS", Address().c_str(), 1);
}

MockUPower::~MockUPower() {
    Stop(upower_);
    Stop(bus_);
}

// The socket is in the object's own folder, so each MockUPower has a bus of its own.
std::string MockUPower::Address() const {
    return "unix:path=" + (folder_ / "system_bus_socket").string();
}

bool MockUPower::StartBus() {
    // The session configuration: anyone on it may own any name and call anything.
    bus_ = Start(
        {"/usr/bin/dbus-daemon", "--session", "--nofork", "--nopidfile", "--address=" + Address()},
        folder_);
    // Only a failed fork shows here; a failed execv shows as the wait below running out.
    if (bus_ < 0) return false;
    // The bus counts as up once GetId answers with a string, polled for up to 20 seconds.
    return WaitFor(
        [this] {
            return Send("--dest=org.freedesktop.DBus / org.freedesktop.DBus.GetId")
                       .find("string") != std::string::npos;
        },
        20);
}

bool MockUPower::StartUPower(bool onBattery) {
    // Any running mock is stopped first, so each start begins with no devices left from before.
    StopUPower();
    upower_ = Start({kPython, "-m", "dbusmock", "--template", "upower", "-p",
                     std::string("{\"DaemonVersion\": \"0.99\", \"OnBattery\": ") +
                         (onBattery ? "true" : "false") + "}"},
                    folder_);
    if (upower_ < 0) return false;
    // Up to 30 seconds for the mock to own org.freedesktop.UPower on the private bus.
    return WaitFor(
        [this] {
            return Send(
                       "--dest=org.freedesktop.DBus / org.freedesktop.DBus.NameHasOwner "
                       "string:org.freedesktop.UPower")
                       .find("boolean true") != std::string::npos;
        },
        30);
}

void MockUPower::StopUPower() { Stop(upower_); }

bool MockUPower::StartOnMains() {
    if (!StartUPower(false)) return false;
    const std::string battery = Send(
        "--dest=org.freedesktop.UPower /org/freedesktop/UPower "
        "org.freedesktop.DBus.Mock.AddChargingBattery string:mock_BAT string:Mock_Battery "
        "double:100 int64:0");
    // Kind battery, state fully charged.
    const std::string display = Send(
        "--dest=org.freedesktop.UPower /org/freedesktop/UPower "
        "org.freedesktop.DBus.Mock.SetupDisplayDevice uint32:2 uint32:4 double:100 double:100 "
        "double:100 double:0 int64:0 int64:0 boolean:true string:battery-full-charged uint32:1");
    // dbus-send's error output is merged into its standard output by 2>&1, so a failed call shows
    // as "Error" in its reply.
    return battery.find("Error") == std::string::npos && display.find("Error") == std::string::npos;
}

bool MockUPower::StartOnBattery(double percent) {
    if (!StartUPower(true)) return false;
    // std::to_string prints six decimals, so 25 becomes 25.000000, which dbus-send accepts as a
    // double.
    const std::string level = std::to_string(percent);
    const std::string battery = Send(
        "--dest=org.freedesktop.UPower /org/freedesktop/UPower "
        "org.freedesktop.DBus.Mock.AddDischargingBattery string:mock_BAT string:Mock_Battery "
        "double:" +
        level + " int64:1800");
    // Kind battery, state discharging.
    const std::string display = Send(
        "--dest=org.freedesktop.UPower /org/freedesktop/UPower "
        "org.freedesktop.DBus.Mock.SetupDisplayDevice uint32:2 uint32:2 double:" +
        level + " double:" + level +
        " double:100 double:10 int64:1800 int64:0 boolean:true string:battery-low uint32:1");
    return battery.find("Error") == std::string::npos && display.find("Error") == std::string::npos;
}

// OnBattery false and no device added.
bool MockUPower::StartWithoutBattery() { return StartUPower(false); }

std::string MockUPower::Send(const std::string& arguments) const {
    const std::string command =
        "/usr/bin/dbus-send --bus=" + Address() + " --print-reply " + arguments + " 2>&1";
    std::FILE* run = popen(command.c_str(), "r");
    // An empty reply fails every readiness check but contains no "Error".
    if (run == nullptr) return "";
    std::string said;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, run) != nullptr) said += buffer;
    // pclose waits for dbus-send to end; its exit status is not looked at.
    pclose(run);
    return said;
}

}  // namespace test_support
