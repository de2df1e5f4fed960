// The power supply for tests: the reading the test sets, and how often it was asked for.
//
//   platform::substitute::ScriptedBattery battery;
//   battery.Reading = platform::substitute::ScriptedBattery::OnBattery(18);
//   platform::ScopedService power(&platform::Services::PowerSupply, &battery);
//
// GUI thread only, as the checks that ask for it.
#pragma once

#include "platform/battery.h"

namespace platform::substitute {

class ScriptedBattery final : public Battery {
public:
    BatteryReading Reading;  // Unknown with no reason until the test sets it
    int Reads = 0;

    BatteryReading Read() override;

    static BatteryReading OnMains(int percentage);
    static BatteryReading OnBattery(int percentage);
    static BatteryReading NotRead(const char* why);
};

}  // namespace platform::substitute
