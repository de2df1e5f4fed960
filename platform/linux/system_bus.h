// A connection to the system D-Bus for one request, and the error of a call, each freed on
// every way out; shared by the services that ask system daemons (logind, UPower).
#pragma once

#include <systemd/sd-bus.h>

namespace platform::linux_os {

class SystemBus {
public:
    SystemBus();
    ~SystemBus();
    SystemBus(const SystemBus&) = delete;
    SystemBus& operator=(const SystemBus&) = delete;

    // Negative errno when the bus cannot be reached.
    int Opened() const { return opened_; }
    sd_bus* Get() const { return bus_; }

private:
    sd_bus* bus_ = nullptr;
    int opened_ = 0;
};

struct CallError {
    sd_bus_error error = SD_BUS_ERROR_NULL;
    ~CallError();
};

}  // namespace platform::linux_os
