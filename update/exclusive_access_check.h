// The selected drive held for this process alone from before the first command of an
// update to the end of the process (or the next update's checks), so that no second zvfirm
// and no other program that asks for the drive alone sends it commands in between.
#pragma once

// True when the drive is held, or the bus has no way to hold it (a drive reached through
// the ASPI manager, a drive without a SCSI generic node). False, with an error box that
// names the holder where /proc shows it, when another process holds the drive.
bool HoldSelectedDrive();
