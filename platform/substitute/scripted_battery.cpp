/*
 * Gives tests a fixed battery reading and counts each Read. The static helpers build readings that
 * carry a power source and a charge, or only a reason the reading is unknown.
 */
#include "platform/substitute/scripted_battery.h"

namespace platform::substitute {

BatteryReading ScriptedBattery::Read() {
    ++Reads;
    return Reading;
}

BatteryReading ScriptedBattery::OnMains(int percentage) {
    BatteryReading reading;
    reading.Source = PowerSource::Mains;
    reading.Percentage = percentage;
    return reading;
}

BatteryReading ScriptedBattery::OnBattery(int percentage) {
    BatteryReading reading;
    reading.Source = PowerSource::Battery;
    reading.Percentage = percentage;
    return reading;
}

BatteryReading ScriptedBattery::NotRead(const char* why) {
    BatteryReading reading;
    // Source and Percentage keep BatteryReading's own initial values; only the reason is set.
    reading.WhyUnknown = why;
    return reading;
}

}  // namespace platform::substitute
