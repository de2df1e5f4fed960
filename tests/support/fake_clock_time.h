// A simulated drive's clock that is the platform's fake clock: the drive's programming ends
// when the waits that move the fake clock (the worker's) have moved it far enough, and a
// late answer of the drive moves it on.
#pragma once

#include <chrono>

#include "platform/substitute/fake_clock.h"
#include "sim/sim_drive.h"

namespace test_support {

class FakeClockTime final : public sim::TimeSource {
public:
    explicit FakeClockTime(platform::substitute::FakeClock& clock) : clock_(clock) {}
    std::chrono::milliseconds Now() override;
    void Pass(std::chrono::milliseconds duration) override;

private:
    platform::substitute::FakeClock& clock_;
};

}  // namespace test_support
