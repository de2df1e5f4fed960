/*
 * Starts a program as a child with fork and execve, after giving it /dev/null as standard input,
 * its own working folder, optionally its own process group, and the chosen standard output and
 * error. It then polls the child with waitpid every 10 ms until it ends, or kills it with SIGKILL
 * once its allowed time has passed. In the child, exit code 126 means a setup step failed and 127
 * means execve failed. Both output files are read back only after the child has been reaped.
 */
#include "tests/support/child_program.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

#include <gtest/gtest.h>

#include "tests/support/whole_file.h"

namespace test_support {

namespace {

// The pointers point into `texts`, so that vector must outlive the result and stay unchanged; the
// trailing null ends the array as execve needs for argv and envp.
std::vector<char*> Pointers(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (std::string& text : texts) pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

// In the forked child: puts `kind` on `descriptor` (`file` for a file). False on failure.
bool PlaceOutput(ChildOutput kind, int descriptor, const char* file, int brokenPipe) {
    int opened = -1;
    switch (kind) {
    case ChildOutput::File: opened = open(file, O_WRONLY | O_CREAT | O_TRUNC, 0600); break;
    // Closed needs no new descriptor, so it returns at once.
    case ChildOutput::Closed: close(descriptor); return true;
    case ChildOutput::Full: opened = open("/dev/full", O_WRONLY); break;
    // dup2 clears close-on-exec on the copy, so only this copy of the O_CLOEXEC write end survives
    // execve.
    case ChildOutput::BrokenPipe: return dup2(brokenPipe, descriptor) == descriptor;
    }
    // File and Full arrive here; a failed open leaves -1 and fails the placement.
    if (opened < 0 || dup2(opened, descriptor) != descriptor) return false;
    // The number open() gave may be one of the standard ones that is to stay closed.
    if (opened != descriptor) close(opened);
    return true;
}

}  // namespace

ChildOutcome RunChild(
    const ChildProgram& program,
    const std::function<void(pid_t child, const std::string& err)>& whileRunning) {
    const std::filesystem::path out = program.outputs / "stdout";
    const std::filesystem::path err = program.outputs / "stderr";
    // argv[0] is the program's path itself, followed by the given arguments.
    std::vector<std::string> argumentCopies{program.path};
    argumentCopies.insert(argumentCopies.end(), program.arguments.begin(), program.arguments.end());
    std::vector<std::string> environmentCopies = program.environment;
    const std::vector<char*> argv = Pointers(argumentCopies);
    const std::vector<char*> envp = Pointers(environmentCopies);

    // Nothing of an earlier run is read as this one's output.
    std::error_code ignored;
    std::filesystem::remove(out, ignored);
    std::filesystem::remove(err, ignored);
    // The write end of a pipe whose read end is closed before the child starts.
    int pipeEnds[2] = {-1, -1};
    // A failure is recorded and the run goes on with both ends at -1.
    if (pipe2(pipeEnds, O_CLOEXEC) != 0) ADD_FAILURE() << "no pipe";
    const pid_t child = fork();
    if (child == 0) {
        close(pipeEnds[0]);
        const int inFd = open("/dev/null", O_RDONLY);
        if (inFd < 0 || dup2(inFd, 0) < 0 || chdir(program.folder.c_str()) != 0) _exit(126);
        if (program.ownProcessGroup && setpgid(0, 0) != 0) _exit(126);
        // Standard error is placed before standard output; each File choice opens its own file in
        // `outputs`.
        if (!PlaceOutput(program.err, 2, err.c_str(), pipeEnds[1]) ||
            !PlaceOutput(program.out, 1, out.c_str(), pipeEnds[1]))
            _exit(126);
        execve(program.path.c_str(), argv.data(), envp.data());
        _exit(127);
    }
    // With the read end closed in the child and now in the parent, nothing can read the pipe,
    // which is what BrokenPipe relies on.
    close(pipeEnds[0]);
    close(pipeEnds[1]);
    ChildOutcome outcome;
    // When fork fails, the outcome keeps its defaults: exit code -1, not signalled, no output.
    if (child < 0) {
        ADD_FAILURE() << "fork failed";
        return outcome;
    }
    int status = 0;
    const auto giveUp = std::chrono::steady_clock::now() + program.allowed;
    // With WNOHANG, waitpid returns 0 while the child runs; the child's id or -1 ends the loop.
    while (waitpid(child, &status, WNOHANG) == 0) {
        // The callback gets all of standard error written so far, read again from the file on each
        // turn.
        if (whileRunning) whileRunning(child, ReadWhole(err));
        if (std::chrono::steady_clock::now() > giveUp) {
            kill(child, SIGKILL);
            // The blocking wait reaps the killed child, so the status reports it as signalled by
            // SIGKILL.
            waitpid(child, &status, 0);
            ADD_FAILURE() << program.path << " did not end";
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    outcome.signalled = WIFSIGNALED(status);
    if (outcome.signalled) outcome.signal = WTERMSIG(status);
    // A child ended by a signal gets exit code -1.
    outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    outcome.out = ReadWhole(out);
    outcome.err = ReadWhole(err);
    return outcome;
}

}  // namespace test_support
