// The signals and standard streams of the program's process, each case in a forked child:
// they change the whole process, for good.
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/refused_signals.h"
#include "platform/standard_streams.h"

namespace {

struct Ended {
    bool signalled = false;
    int signal = 0;
    int exitCode = -1;
};

// Runs `body` in a child process; its return value is the child's exit status.
Ended InChild(const std::function<int()>& body) {
    const pid_t child = fork();
    if (child == 0) {
        // SIGQUIT ends a child without a core file in the test's folder.
        const rlimit noCore{0, 0};
        setrlimit(RLIMIT_CORE, &noCore);
        _exit(body());
    }
    int status = 0;
    waitpid(child, &status, 0);
    Ended ended;
    ended.signalled = WIFSIGNALED(status);
    if (ended.signalled) ended.signal = WTERMSIG(status);
    if (WIFEXITED(status)) ended.exitCode = WEXITSTATUS(status);
    return ended;
}

// Waits up to 5 s for `done`.
bool Within(const std::function<bool()>& done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// A thread that merely exists, as the window system's and the transport's do: the kernel may
// hand a process-directed signal to it.
class BystanderThread {
public:
    BystanderThread()
        : thread_([this] {
              while (!stop_) std::this_thread::sleep_for(std::chrono::milliseconds(2));
          }) {}
    ~BystanderThread() {
        stop_ = true;
        thread_.join();
    }

private:
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

TEST(RefusedSignals, RefusedWhileAnUpdateRunsAndAsBeforeAfterIt) {
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
        SCOPED_TRACE(signal);
        const Ended ended = InChild([signal] {
            if (!platform::TakeTerminationSignals()) return 10;
            const BystanderThread bystander;
            {
                platform::RefusedSignals refused;
                // Several, so that some are not simply taken by the thread that sent them.
                for (int i = 0; i < 20; ++i) kill(getpid(), signal);
                if (!Within([&] { return refused.Arrived(); })) return 11;
            }
            kill(getpid(), signal);
            // The signal ends the process before this.
            Within([] { return false; });
            return 12;
        });
        EXPECT_TRUE(ended.signalled) << "exit " << ended.exitCode;
        EXPECT_EQ(ended.signal, signal);
    }
}

TEST(RefusedSignals, ASignalStartedIgnoredStaysIgnored) {
    const Ended ended = InChild([] {
        std::signal(SIGHUP, SIG_IGN);
        if (!platform::TakeTerminationSignals()) return 10;
        kill(getpid(), SIGHUP);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        return 0;
    });
    EXPECT_FALSE(ended.signalled) << ended.signal;
    EXPECT_EQ(ended.exitCode, 0);
}

TEST(StandardStreams, AClosedOutputStaysUnusableAndNoFileTakesItsNumber) {
    for (const int closed : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        SCOPED_TRACE(closed);
        const Ended ended = InChild([closed] {
            close(closed);
            platform::PrepareStandardStreams();
            // What the program opens later, e.g. a drive's node for reading and writing.
            const int opened = open("/dev/null", O_RDWR);
            if (opened <= STDERR_FILENO) return 20;
            char byte = 'x';
            if (closed == STDIN_FILENO) return read(closed, &byte, 1) < 0 ? 0 : 21;
            return write(closed, &byte, 1) < 0 && errno == EBADF ? 0 : 22;
        });
        EXPECT_FALSE(ended.signalled);
        EXPECT_EQ(ended.exitCode, 0);
    }
}

TEST(StandardStreams, AReaderThatWentAwayCostsOnlyTheOutput) {
    const Ended ended = InChild([] {
        int ends[2];
        if (pipe(ends) != 0) return 10;
        close(ends[0]);
        platform::PrepareStandardStreams();
        const char text[] = "progress\n";
        return write(ends[1], text, sizeof text) < 0 && errno == EPIPE ? 0 : 11;
    });
    EXPECT_FALSE(ended.signalled) << ended.signal;
    EXPECT_EQ(ended.exitCode, 0);
}

TEST(StandardStreams, StandardOutputWrittenSaysWhyNot) {
    const Ended ended = InChild([] {
        const int full = open("/dev/full", O_WRONLY);
        if (full < 0 || dup2(full, STDOUT_FILENO) < 0) return 10;
        std::string error;
        if (!platform::StandardOutputWritten(error) || !error.empty()) return 11;
        std::fputs("a listing\n", stdout);
        if (platform::StandardOutputWritten(error)) return 12;
        return error == std::strerror(ENOSPC) ? 0 : 13;
    });
    EXPECT_FALSE(ended.signalled);
    EXPECT_EQ(ended.exitCode, 0);
}

}  // namespace
