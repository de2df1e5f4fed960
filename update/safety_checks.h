// The checks that keep a drive safe on this machine, beyond those of the package's own
// options: made after the user chose a drive and asked for the update (or a dry run), before
// any command reaches the drive. Each shows its own box; a refusal sends nothing to the drive
// and leaves the dialog open with UPDATE enabled, or ends the terminal's run with status 1.
#pragma once

// True when the update may go on to the package's own checks.
bool CheckDriveSafety();
