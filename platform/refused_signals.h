// The signals a user or the system sends to end or stop a program (SIGINT, SIGTERM, SIGHUP,
// SIGQUIT, SIGTSTP), taken by one thread of the program's own so that none of them can
// cut a firmware update short, whichever thread the kernel would have picked.
#pragma once

namespace platform {

// Blocks those signals in the calling thread and starts the thread that takes them with
// sigwait, for the rest of the program's life. Call it first thing in main, before anything
// starts a thread: every later thread (the update's worker, the ASPI manager's request
// threads, the window system's) inherits the block, so a signal sent to the process or its
// group always reaches that one thread. Outside a RefusedSignals scope a signal acts as it
// did before (it ends, dumps or stops the program); a signal the program was started with
// ignored stays ignored. False when the thread cannot be started: the signals are then
// left as they were.
bool TakeTerminationSignals();

// While one of these lives (an update runs), the taken signals are refused: counted and
// nothing else. Threads: created, asked and destroyed on one thread; the count is shared
// with the signal thread.
class RefusedSignals {
public:
    RefusedSignals();
    ~RefusedSignals();
    RefusedSignals(const RefusedSignals&) = delete;
    RefusedSignals& operator=(const RefusedSignals&) = delete;

    // True when a signal was refused since the last call.
    bool Arrived();
};

}  // namespace platform
