// Events for tests in which a monitor polls a worker thread that runs on virtual time.
// A wait on any thread but the monitor's (the thread that made the factory) that times out
// moves the fake clock on by its time-out, as FakeEventFactory's waits do; a wait on the
// monitor's thread returns at once, leaves the clock alone and is reported to
// onMonitorWait. The drive's programming and the worker's limits then depend on the
// worker's waits alone, however often the monitor polls.
//
//   platform::substitute::FakeClock clock;
//   platform::substitute::WorkerClockEvents events(clock);
//   services.Time = &clock;
//   services.Events = &events;
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/events.h"

namespace platform::substitute {

class FakeClock;

class WorkerClockEvents final : public EventFactory {
public:
    explicit WorkerClockEvents(FakeClock& clock);

    std::unique_ptr<Event> CreateAutoResetEvent() override;

    // Called on the monitor's thread at each of its waits, with the time-out.
    std::function<void(uint32_t timeoutMs)> onMonitorWait;

    // The time-outs of the other threads' waits that timed out, in order.
    std::vector<uint32_t> WorkerWaits() const;

private:
    class WorkerClockEvent;
    bool Wait(bool signalled, uint32_t timeoutMs);

    FakeClock& clock_;
    const std::thread::id monitor_;
    mutable std::mutex mutex_;
    std::vector<uint32_t> workerWaits_;
};

}  // namespace platform::substitute
