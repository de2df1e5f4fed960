/*
 * Fills a single Services record with the Linux implementation of each platform service, each one
 * taken by address from its accessor function, for the rest of the program to use.
 */
#include "platform/linux/linux_platform.h"

namespace platform::linux_os {

Services LinuxServices() {
    Services services;
    services.System = &LinuxSystemInfo();
    services.Events = &LinuxEvents();
    services.Time = &LinuxClock();
    services.Files = &LinuxFiles();
    services.Libraries = &LinuxLibraries();
    services.Drives = &LinuxDrives();
    services.PowerManagement = &LinuxPower();
    services.NextBoot = &LinuxBootDeletion();
    services.PowerSupply = &LinuxBattery();
    services.Mounts = &LinuxMounts();
    return services;
}

}  // namespace platform::linux_os
