// Two zvfirm processes started on the same package and the same drive of the guest: the
// one that comes second is refused while the first holds the drive, and the first goes on
// to its end. The guest has no window system, so each process is this probe started again
// in a mode that runs the program's terminal update (`zvfirm --update --drive N --yes`)
// through the same code as the program's entry, without the dialogs.
#pragma once

// The terminal mode of the program for the arguments after the probe's own option
// ("--as-zvfirm"); its exit status. Started by CheckTwoUpdates, never by hand.
int RunAsZvfirm(int argc, char** argv);

// Runs two such processes one after the other on scsi_debug, through the pass-through path
// (`passThrough`) or the ASPI manager, and checks how each ends. No descriptor of this
// process may be open on the drive's node meanwhile (the ASPI manager closed).
void CheckTwoUpdates(const char* part, bool passThrough);
