#include "update/safety_checks.h"

#include "update/connection_check.h"
#include "update/exclusive_access_check.h"
#include "update/mounted_disc_check.h"
#include "update/package_checksum_check.h"
#include "update/power_check.h"

bool CheckDriveSafety() {
    // Each check shows its own box and refuses by returning false; the first refusal ends
    // the list. Those that only look at the package and the machine come before those that
    // open the drive.
    if (!CheckPackageChecksums()) return false;
    if (!CheckPowerSupply()) return false;
    if (!CheckNoMountedDisc()) return false;
    if (!CheckDriveConnection()) return false;
    // Last: from here on the drive is this process's alone.
    if (!HoldSelectedDrive()) return false;
    return true;
}
