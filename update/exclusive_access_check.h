// The selected drive held for this process alone from before the first command of an
// update until the update's worker has ended (or a later check refuses the update), so that
// no second zvfirm and no other program that asks for the drive alone sends it commands in
// between. Once the drive is let go, other programs may use it while the program still
// shows its outcome or waits for the next update.
#pragma once

// True when the drive is held, or there is no way to hold it (a drive behind a foreign ASPI
// manager, a drive without a SCSI generic node). A drive reached through zvfirm's own ASPI
// manager is held by the manager, which sends its requests through the exclusive open. False, with
// an error box that names the holder where /proc shows it, when another process holds the drive.
bool HoldSelectedDrive();

// Lets the drive held by HoldSelectedDrive go; nothing when none is held. GUI thread only,
// once no worker sends the drive commands any more.
void ReleaseSelectedDrive();
