// The question asked before an update reaches a drive through a USB bridge: many bridges do
// not carry a long firmware download reliably, and an interrupted download can leave the
// drive unusable.
#pragma once

// True when the update may go on: the selected drive is not behind a USB bridge, or the
// user answered Yes. A drive behind a foreign ASPI manager, whose connection cannot be told,
// is not asked about.
bool CheckDriveConnection();
