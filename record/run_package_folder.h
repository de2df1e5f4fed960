// The package folder of this run, as the records name it.
#pragma once

#include <string>

// Absolute; the current directory when no folder was given. Threads: set at start-up on
// the GUI thread before any dialog or worker exists; afterwards only read.
extern std::string RunPackageFolder;

// `given` (empty: the current directory) as an absolute path, not resolved further: the
// folder as the user named it. Empty when the current directory cannot be known.
std::string AbsolutePackageFolder(const std::string& given);
