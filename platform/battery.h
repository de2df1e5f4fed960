// What the program needs to know of the machine's power supply before a drive's flash is
// written: whether it runs on mains or on a battery, and how full that battery is. A flash
// cut off by an empty battery can leave the drive unusable.
#pragma once

#include <string>

namespace platform {

enum class PowerSource {
    Unknown,  // nothing could be read, or the machine has no battery
    Mains,
    Battery,
};

struct BatteryReading {
    PowerSource Source = PowerSource::Unknown;
    // On battery: its charge in whole percent, rounded down (0 to 100).
    int Percentage = 0;
    // Unknown: why, in a few plain words ("UPower not reachable", "no battery").
    std::string WhyUnknown;
};

class Battery {
public:
    virtual ~Battery() = default;
    // Asks the system now; never fails, a reading it cannot make is Unknown.
    virtual BatteryReading Read() = 0;
};

}  // namespace platform
