// A private D-Bus system bus with python-dbusmock's UPower on it, for tests of everything
// that asks for the power supply. From construction on, DBUS_SYSTEM_BUS_ADDRESS of the test
// process names the private bus, so nothing in the test can reach the machine's own bus;
// the mock's own commands name the private bus explicitly too. Both daemons end with the
// object.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>

namespace test_support {

class MockUPower {
public:
    // True when dbus-daemon, dbus-send and Debian's python3 with dbusmock are installed.
    static bool ToolsPresent();

    explicit MockUPower(std::filesystem::path folder);
    ~MockUPower();
    MockUPower(const MockUPower&) = delete;
    MockUPower& operator=(const MockUPower&) = delete;

    // "unix:path=..." of the private bus.
    std::string Address() const;

    // Starts the private bus; false when it does not come up.
    bool StartBus();
    // (Re)starts UPower on the private bus: a laptop on mains with its battery full.
    bool StartOnMains();
    // A laptop on its battery, discharging at `percent`.
    bool StartOnBattery(double percent);
    // A desktop: on mains, and no battery at all.
    bool StartWithoutBattery();
    // Ends UPower; the bus stays.
    void StopUPower();

private:
    bool StartUPower(bool onBattery);
    // dbus-send to the private bus with these arguments; what it printed, errors included.
    std::string Send(const std::string& arguments) const;

    std::filesystem::path folder_;
    pid_t bus_ = -1;
    pid_t upower_ = -1;
};

}  // namespace test_support
