/*
 * Lets the simulated drive's time be the fake clock's milliseconds, read and advanced through it.
 */
#include "tests/support/fake_clock_time.h"

namespace test_support {

std::chrono::milliseconds FakeClockTime::Now() { return std::chrono::milliseconds(clock_.NowMs()); }

void FakeClockTime::Pass(std::chrono::milliseconds duration) {
    clock_.Advance(static_cast<uint64_t>(duration.count()));
}

}  // namespace test_support
