// The files of support logs: each run's own file in the records' folder, named by the
// time the run began, the newest of them kept; or the one file the command line names.
// Every file is made new, private to the user, and never through a symbolic link: a log
// names the user's files and drives, and a link planted where the log goes must not make
// zvfirm write somewhere else or over another file.
#pragma once

#include <cstddef>
#include <ctime>
#include <string>

// The run logs kept in the records' folder; the oldest beyond this are removed.
constexpr size_t kRunLogsKept = 50;

// "zvfirm-20261213T012217Z.log" for a run that began at `began` (UTC); the second run of
// the same second is "zvfirm-20261213T012217Z-2.log", and so on.
std::string RunLogName(std::time_t began, int sequence);

// Where a run log's name sorts among the others: its time, then its sequence (1 for the
// name without one). False for any other name: a name zvfirm did not give is never touched.
struct RunLogOrder {
    std::string Stamp;  // "20261213T012217"
    int Sequence = 1;
};
bool ReadRunLogName(const std::string& name, RunLogOrder* order);

// An opened log file.
struct CreatedLog {
    int Fd = -1;        // open for writing; -1 when none could be made
    std::string Path;   // the file's path
    std::string Error;  // when Fd is -1: why, in plain words with the system's reason
};

// Makes a new run log in the folder open at `folder` (whose path is `folderPath`), named
// by `began`: 0600, O_EXCL and O_NOFOLLOW, so an existing file or a link of that name is
// never opened; the next sequence is tried instead.
CreatedLog CreateRunLog(int folder, const std::string& folderPath, std::time_t began);

// Makes the file `path` that the command line names: the same safety (no file of that name
// may exist, a link in its place is not followed), so `--log` never overwrites a file.
CreatedLog CreateNamedLog(const std::string& path);

// Removes the oldest run logs of the folder open at `folder` until `keep` are left. Only
// regular files with a run log's name are counted or removed.
void RemoveOldRunLogs(int folder, size_t keep);
