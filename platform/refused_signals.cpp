#include "platform/refused_signals.h"

#include <atomic>
#include <csignal>
#include <mutex>
#include <thread>

#include <pthread.h>

namespace platform {

namespace {

constexpr int kTerminationSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP};

// Shared between the signal thread and the threads that run updates. `refusing` is read and
// written only under `gate`; the signal thread holds `gate` while a signal acts, so an update
// never begins while a signal is ending the program, and a signal is never let through
// once an update has begun.
std::mutex gate;
int refusing = 0;
std::atomic<unsigned> refusedCount{0};

// Lets `signal` do what it does by default, on this thread only, where it is blocked in
// every other one: the program ends (or stops, and goes on here when it is continued).
void ActAsBefore(int signal) {
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    sigemptyset(&byDefault.sa_mask);
    sigaction(signal, &byDefault, nullptr);
    sigset_t one;
    sigemptyset(&one);
    sigaddset(&one, signal);
    pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
    // Delivered before the call returns; only a stop signal returns at all.
    pthread_kill(pthread_self(), signal);
    pthread_sigmask(SIG_BLOCK, &one, nullptr);
}

[[noreturn]] void TakeSignals(sigset_t taken) {
    for (;;) {
        int signal = 0;
        if (sigwait(&taken, &signal) != 0) continue;
        const std::lock_guard<std::mutex> lock(gate);
        if (refusing > 0)
            refusedCount.fetch_add(1, std::memory_order_relaxed);
        else
            ActAsBefore(signal);
    }
}

}  // namespace

bool TakeTerminationSignals() {
    sigset_t taken;
    sigemptyset(&taken);
    for (int signal : kTerminationSignals) {
        struct sigaction current {};
        // One the program was started with ignored (nohup, a background job of a script)
        // stays ignored, during an update as well.
        if (sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) continue;
        sigaddset(&taken, signal);
    }
    sigset_t saved;
    pthread_sigmask(SIG_BLOCK, &taken, &saved);
    try {
        std::thread([taken] { TakeSignals(taken); }).detach();
    } catch (const std::system_error&) {
        pthread_sigmask(SIG_SETMASK, &saved, nullptr);
        return false;
    }
    return true;
}

RefusedSignals::RefusedSignals() {
    const std::lock_guard<std::mutex> lock(gate);
    if (refusing++ == 0) refusedCount.store(0, std::memory_order_relaxed);
}

RefusedSignals::~RefusedSignals() {
    const std::lock_guard<std::mutex> lock(gate);
    --refusing;
}

bool RefusedSignals::Arrived() { return refusedCount.exchange(0, std::memory_order_relaxed) > 0; }

}  // namespace platform
