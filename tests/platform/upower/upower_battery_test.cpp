// The Linux reading of the power supply against a mock UPower on a private system bus: a
// laptop on mains, on a nearly empty and on a fuller battery, a desktop without a battery,
// and no UPower at all.
#include <gtest/gtest.h>

#include "platform/linux/upower_battery.h"
#include "tests/support/mock_upower.h"
#include "tests/support/temp_folder.h"

namespace {

using platform::PowerSource;
using test_support::MockUPower;

class UPowerBattery : public ::testing::Test {
protected:
    void SetUp() override {
        if (!MockUPower::ToolsPresent())
            GTEST_SKIP() << "dbus-daemon or python3-dbusmock is not installed";
        ASSERT_TRUE(upower_.StartBus());
    }

    test_support::TempFolder folder_;
    MockUPower upower_{folder_.Path()};
    platform::linux_os::UPowerBattery battery_;
};

TEST_F(UPowerBattery, ReadsTheSourceAndTheLevel) {
    struct Case {
        const char* name;
        bool (*start)(MockUPower&);
        PowerSource source;
        int percentage;          // checked on battery only
        const char* whyUnknown;  // checked when unknown
    };
    // clang-format off
    const Case cases[] = {
        {"on mains", [](MockUPower& m) { return m.StartOnMains(); }, PowerSource::Mains, 0, ""},
        {"on battery at 10 %", [](MockUPower& m) { return m.StartOnBattery(10); }, PowerSource::Battery, 10, ""},
        {"on battery at 80 %", [](MockUPower& m) { return m.StartOnBattery(80); }, PowerSource::Battery, 80, ""},
        // The level decided on is the level shown: just under 25 % is 24 %.
        {"on battery at 24.9 %", [](MockUPower& m) { return m.StartOnBattery(24.9); }, PowerSource::Battery, 24, ""},
        {"no battery", [](MockUPower& m) { return m.StartWithoutBattery(); }, PowerSource::Unknown, 0, "no battery"},
        {"no UPower", [](MockUPower& m) { m.StopUPower(); return true; }, PowerSource::Unknown, 0,
         "UPower not reachable"},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.start(upower_));
        const platform::BatteryReading reading = battery_.Read();
        EXPECT_EQ(reading.Source, c.source);
        if (c.source == PowerSource::Battery) {
            EXPECT_EQ(reading.Percentage, c.percentage);
        }
        EXPECT_EQ(reading.WhyUnknown, c.whyUnknown);
    }
}

TEST_F(UPowerBattery, NoBusAtAllIsUPowerNotReachable) {
    setenv("DBUS_SYSTEM_BUS_ADDRESS", ("unix:path=" + (folder_.Path() / "no-bus").string()).c_str(),
           1);
    const platform::BatteryReading reading = battery_.Read();
    EXPECT_EQ(reading.Source, PowerSource::Unknown);
    EXPECT_EQ(reading.WhyUnknown, "UPower not reachable");
}

}  // namespace
