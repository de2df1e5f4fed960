#include "platform/standard_streams.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace platform {

void PrepareStandardStreams() {
    for (int descriptor : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        if (fcntl(descriptor, F_GETFD) >= 0 || errno != EBADF) continue;
        // open() gives the lowest free number: this one, as the lower ones are open.
        const int opened =
            open("/dev/null", (descriptor == STDIN_FILENO ? O_WRONLY : O_RDONLY) | O_NOCTTY);
        if (opened >= 0 && opened != descriptor) {
            dup2(opened, descriptor);
            close(opened);
        }
    }
    std::signal(SIGPIPE, SIG_IGN);
}

namespace {

// The errno of the first failed flush of standard output; 0 while none failed. Main thread.
int firstOutputError = 0;

}  // namespace

void FlushStandardOutput() {
    errno = 0;
    if (std::fflush(stdout) != 0 && firstOutputError == 0) firstOutputError = errno;
}

bool StandardOutputWritten(std::string& error) {
    FlushStandardOutput();
    if (!std::ferror(stdout)) return true;
    error = firstOutputError != 0 ? std::strerror(firstOutputError) : "";
    return false;
}

}  // namespace platform
