// A disc in the selected drive that is mounted: the update opens the tray, which would pull
// the disc away from the file system that is using it.
#pragma once

// True when no file system on the selected drive's block node is mounted (or the drive has
// no block node, as a simulated drive has none); otherwise shows where it is mounted in an
// error box and returns false. Sends nothing to the drive.
bool CheckNoMountedDisc();
