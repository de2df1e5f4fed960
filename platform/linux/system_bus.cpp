/*
 * Opens the system D-Bus at construction, keeping its result for Opened(); destructors flush and
 * free the connection and error.
 */
#include "platform/linux/system_bus.h"

namespace platform::linux_os {

SystemBus::SystemBus() { opened_ = sd_bus_open_system(&bus_); }

SystemBus::~SystemBus() { sd_bus_flush_close_unref(bus_); }

CallError::~CallError() { sd_bus_error_free(&error); }

}  // namespace platform::linux_os
