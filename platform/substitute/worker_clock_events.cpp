/*
 * Makes auto-reset events whose timed-out waits either move a fake clock on or return at once,
 * depending on the calling thread. Each event keeps only its signalled flag and hands each wait to
 * the factory's private Wait. Wait compares the caller with the thread that built the factory. On
 * any other thread, under a mutex, it records each wait that times out with a finite time-out and
 * advances the clock by it.
 */
#include "platform/substitute/worker_clock_events.h"

#include <atomic>

#include "platform/substitute/fake_clock.h"

namespace platform::substitute {

class WorkerClockEvents::WorkerClockEvent final : public Event {
public:
    explicit WorkerClockEvent(WorkerClockEvents& factory) : factory_(factory) {}
    void Signal() override { signalled_ = true; }
    bool Wait(uint32_t timeoutMs) override {
        // exchange clears the flag as it reads it, so one Signal satisfies only a single Wait, as
        // an auto-reset event does.
        return factory_.Wait(signalled_.exchange(false), timeoutMs);
    }
    void Reset() override { signalled_ = false; }
    intptr_t NativeHandle() const override { return -1; }

private:
    WorkerClockEvents& factory_;
    std::atomic<bool> signalled_{false};
};

WorkerClockEvents::WorkerClockEvents(FakeClock& clock)
    : clock_(clock), monitor_(std::this_thread::get_id()) {}

std::unique_ptr<Event> WorkerClockEvents::CreateAutoResetEvent() {
    return std::make_unique<WorkerClockEvent>(*this);
}

bool WorkerClockEvents::Wait(bool signalled, uint32_t timeoutMs) {
    if (std::this_thread::get_id() == monitor_) {
        // Lets the worker run; the monitor's polls are not the drive's time.
        std::this_thread::yield();
        if (onMonitorWait) onMonitorWait(timeoutMs);
        return signalled;
    }
    if (signalled || timeoutMs == kWaitInfinite) return signalled;
    std::lock_guard<std::mutex> lock(mutex_);
    workerWaits_.push_back(timeoutMs);
    clock_.Advance(timeoutMs);
    return false;
}

std::vector<uint32_t> WorkerClockEvents::WorkerWaits() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return workerWaits_;
}

}  // namespace platform::substitute
