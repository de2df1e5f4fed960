// One line of a support log for one command a run sent.
#pragma once

#include <chrono>
#include <string>

#include "scsi/command_trace.h"

// The command's line, without its line feed:
//   +<seconds since the run began> s  <name>  cdb <bytes in hex>  <in|out|none> <length> bytes
//   status <target status>[  sense <bytes in hex>]  result <ScsiResult>  took <ms> ms
// all on one line and separated by two blanks. A command that never reached the drive
// (nothing opened, no memory) says "not sent" in place of its status; a request the system
// refused says "system error <code>"; an ASPI request that failed without a target status
// adds "aspi <status> <host adapter status>". `passThrough`: which transport carried it
// (the fields of the outcome record mean different things on each). The command's data
// never appears.
std::string CommandLogLine(const TracedCommand& command, bool passThrough,
                           std::chrono::steady_clock::time_point runBegan);

// The same line with its line feed, appended to `out`: the form the log writes, made
// without a formatting library call, as it is made once for every chunk of an update.
void AppendCommandLogLine(std::string& out, const TracedCommand& command, bool passThrough,
                          std::chrono::steady_clock::time_point runBegan);
