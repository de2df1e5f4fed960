// Where zvfirm keeps what it records of its runs: the support log of every update and dry
// run, and the history of updates. A user who sends a log, or looks back at which firmware a
// drive got, finds them in one folder of their own.
#pragma once

#include <string>

// The folder of this run's records; empty when the environment names none (then nothing is
// recorded unless the command line names a log file). Threads: start-up sets it on the GUI
// thread before any dialog or worker exists; afterwards it is only read, on that thread.
extern std::string RecordFolder;

// The records' folder from the environment's values (null when unset):
// $XDG_STATE_HOME/zvfirm, or ~/.local/state/zvfirm when XDG_STATE_HOME is unset, empty or
// not an absolute path (such a value is to be ignored); empty when HOME is needed and not
// an absolute path either.
std::string RecordFolderFor(const char* xdgStateHome, const char* home);

// Opens RecordFolder for creating files in it with openat(), making it (and any missing
// parent) first: made 0700, as the records may name the user's files and drives. Never
// follows a symbolic link at the folder itself. Returns the folder's descriptor (the caller
// closes it), or -1 with a plain reason in *error (no folder named, or the system's error).
int OpenRecordFolder(std::string* error);
