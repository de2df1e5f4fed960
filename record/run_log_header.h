// What a support log says before its first command: which program, which package, which
// drive over which transport. Made only from what the run already knows (the loaded
// package, the drive table and the INQUIRY data discovery kept): writing it sends nothing
// to the drive.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

enum class RunKind { Update, DryRun };

// The header for a run of `kind` on DriveTable[SelectedDrive] that began at `began`, in
// the package folder `packageFolder` (empty: the current directory). `simulatedDrive
// Description`: a description of the drive in the simulated drive's format, written in a
// block of its own so that it can be replayed; nothing is written for it when empty.
std::string RunLogHeader(RunKind kind, std::time_t began, const std::string& packageFolder,
                         const std::string& simulatedDriveDescription);

// Text from outside (a folder, a file name, a drive's node or display text) in a line of
// the log that stays one line: control characters as "\xNN", everything else (UTF-8
// included) as it is.
std::string LoggedText(std::string_view text);

// Bytes a drive reported, between double quotes: printable ASCII as it is, everything else,
// the quote and the backslash as "\xNN", so that every byte can be read back.
std::string QuotedBytes(const uint8_t* bytes, size_t count);
