// The run's settings that a command line decides, chosen once where the program starts.
#pragma once

#include "app/run_services.h"
#include "cli/command_line.h"

// The environment's settings (RunSettingsFromEnvironment), with what `line` adds: whether
// questions are asked on the terminal, the package folder and configuration file its
// package argument names, and the file --log names. A command line with an error adds
// neither the package nor the log: the run only says what is wrong.
RunSettings RunSettingsForCommandLine(const CommandLine& line);
