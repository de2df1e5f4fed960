// Threads of the program's own (the ASPI manager's request threads, the support log's
// writer) never take an asynchronous signal: the program's signals must reach the threads
// that decide what a signal does (platform/refused_signals.h). A signal the kernel handed
// to a helper thread would end the program in the middle of a command, a firmware
// download cut short, however carefully the program refuses it.
#pragma once

#include <functional>
#include <thread>

namespace platform {

// Starts `body` on a new thread with every asynchronous signal blocked (the signals a
// thread's own fault raises cannot be put off and stay as they are). The caller's own mask
// is left as it was. Throws std::system_error as std::thread does when no thread can start.
std::thread StartThreadWithoutSignals(std::function<void()> body);

}  // namespace platform
