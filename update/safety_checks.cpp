#include "update/safety_checks.h"

#include "update/connection_check.h"
#include "update/exclusive_access_check.h"

bool CheckDriveSafety() {
    // Each check shows its own box and refuses by returning false; the first refusal ends
    // the list. Those that only look at the package and the machine come before those that
    // open the drive.
    if (!CheckDriveConnection()) return false;
    // Last: from here on the drive is this process's alone.
    if (!HoldSelectedDrive()) return false;
    return true;
}
