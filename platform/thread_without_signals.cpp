#include "platform/thread_without_signals.h"

#include <csignal>

#include <pthread.h>

namespace platform {

std::thread StartThreadWithoutSignals(std::function<void()> body) {
    sigset_t blocked;
    sigfillset(&blocked);
    for (int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS}) sigdelset(&blocked, fault);
    sigset_t saved;
    // The new thread takes the mask of the thread that starts it.
    pthread_sigmask(SIG_BLOCK, &blocked, &saved);
    try {
        std::thread started(std::move(body));
        pthread_sigmask(SIG_SETMASK, &saved, nullptr);
        return started;
    } catch (...) {
        pthread_sigmask(SIG_SETMASK, &saved, nullptr);
        throw;
    }
}

}  // namespace platform
