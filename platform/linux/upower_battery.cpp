#include "platform/linux/upower_battery.h"

#include <cmath>
#include <cstdint>

#include <systemd/sd-bus.h>

#include "platform/linux/system_bus.h"

namespace platform::linux_os {

namespace {

constexpr const char* kUPower = "org.freedesktop.UPower";
constexpr const char* kUPowerPath = "/org/freedesktop/UPower";
constexpr const char* kDisplayDevicePath = "/org/freedesktop/UPower/devices/DisplayDevice";
constexpr const char* kDevice = "org.freedesktop.UPower.Device";

// UPower's device kinds that can run the machine when the mains are gone. A UPS counts:
// when it runs out, the machine stops all the same.
constexpr uint32_t kKindBattery = 2;
constexpr uint32_t kKindUps = 3;

// One property of a basic type (b, u, d); false when it could not be read.
template <typename Value>
bool ReadProperty(sd_bus* bus, const char* path, const char* interface, const char* name, char type,
                  Value& value) {
    CallError error;
    return sd_bus_get_property_trivial(bus, kUPower, path, interface, name, &error.error, type,
                                       &value) >= 0;
}

BatteryReading Unknown(const char* why) {
    BatteryReading reading;
    reading.WhyUnknown = why;
    return reading;
}

}  // namespace

BatteryReading UPowerBattery::Read() {
    SystemBus bus;
    if (bus.Opened() < 0) return Unknown("UPower not reachable");
    int onBattery = 0;
    if (!ReadProperty(bus.Get(), kUPowerPath, kUPower, "OnBattery", 'b', onBattery))
        return Unknown("UPower not reachable");

    int present = 0;
    uint32_t kind = 0;
    double percentage = 0;
    if (!ReadProperty(bus.Get(), kDisplayDevicePath, kDevice, "IsPresent", 'b', present) ||
        !ReadProperty(bus.Get(), kDisplayDevicePath, kDevice, "Type", 'u', kind) ||
        !ReadProperty(bus.Get(), kDisplayDevicePath, kDevice, "Percentage", 'd', percentage))
        return Unknown("UPower gave no battery reading");
    if (present == 0 || (kind != kKindBattery && kind != kKindUps)) return Unknown("no battery");

    BatteryReading reading;
    reading.Source = onBattery != 0 ? PowerSource::Battery : PowerSource::Mains;
    // Rounded down, so that the level shown is the level decided on: 24.9 % is below 25 %.
    reading.Percentage =
        std::isfinite(percentage)
            ? static_cast<int>(std::floor(std::fmin(std::fmax(percentage, 0), 100)))
            : 0;
    return reading;
}

Battery& LinuxBattery() {
    static UPowerBattery battery;
    return battery;
}

}  // namespace platform::linux_os
