// The program's standard input, output and error, as a program run from scripts and pipes
// must treat them: always open, never a reason to end, and checked where a command's output
// is its result.
#pragma once

#include <string>

namespace platform {

// Call first thing in main. A standard descriptor the program was started without is
// opened on /dev/null the wrong way round (input for writing, output for reading), so that
// using it fails as it would have, and no file the program opens later (the drive's node, a
// log) takes its number and receives text meant for the terminal. SIGPIPE is ignored: a
// reader that goes away (`zvfirm --update … | head`) costs the output, never the update.
void PrepareStandardStreams();

// Flushes standard output (in place of fflush(stdout) in the middle of a command), keeping
// the reason of the first failure for StandardOutputWritten.
void FlushStandardOutput();

// Flushes standard output and tells whether everything written to it arrived; when not,
// `error` says why (the system's text; empty when a failure left no reason behind).
bool StandardOutputWritten(std::string& error);

}  // namespace platform
