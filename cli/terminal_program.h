// What the program does before any window, once the services of the run (the package
// folder's files, the terminal's message boxes) are in place: runs the terminal modes
// (--help, --version, --list, --dry-run, --update) to their end, and checks that a display
// can be opened before the window framework is started.
#pragma once

#include <optional>

#include "cli/command_line.h"

// The exit status when the program ends here; nothing when the dialogs are to run.
std::optional<int> StartFromCommandLine(const CommandLine& line);

// Runs one terminal mode of a command line that has no Error; the exit status.
int RunTerminalMode(const CommandLine& commandLine);
