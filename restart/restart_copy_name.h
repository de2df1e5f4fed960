// The file name of the program's restart copy, "REB_" with four lower-case hexadecimal
// digits and ".EXE": made here for the copy, and recognised here when a program starts.
#pragma once

#include <string>

// The highest number a copy's name can carry (four hexadecimal digits).
constexpr unsigned kLastRestartCopyNumber = 0xFFFF;

// "REB_xxxx.EXE" for `number` (at most kLastRestartCopyNumber).
std::string RestartCopyName(unsigned number);

// True only for a name of exactly the shape RestartCopyName makes. A program started under
// any other name, even one that begins with "REB", is no restart copy: the restart-only mode
// reboots the machine without asking, so a user's file that happens to begin with those
// letters must never choose it.
bool IsRestartCopyName(const std::string& fileName);
