// The power supply as UPower sees it, on the system D-Bus.
//
// Every reading opens its own connection to the system bus (the one that
// DBUS_SYSTEM_BUS_ADDRESS names, else the standard socket) and closes it before it returns.
// Nothing is written anywhere: what could not be read is said in the reading.
#pragma once

#include "platform/battery.h"

namespace platform::linux_os {

class UPowerBattery final : public Battery {
public:
    // OnBattery of UPower's manager, and the display device (the one battery that desktops
    // show, standing for all of them): present, of the kind battery or UPS, and its
    // percentage.
    BatteryReading Read() override;
};

// The one instance the program uses.
Battery& LinuxBattery();

}  // namespace platform::linux_os
