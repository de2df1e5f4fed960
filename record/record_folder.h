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
