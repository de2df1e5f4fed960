// Where the ASPI manager's simulated bus puts the drives of a description: a drive with an
// address of its own there, the others on the free targets of host adapter 0 in file order.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "aspi/simulated_bus.h"
#include "sim/description.h"
#include "sim/sim_drive.h"

namespace {

struct PlacementCase {
    const char* name;
    std::vector<std::string> positions;  // of each drive in the file; "" none
    const char* places;                  // "(adapter,target)number" of each drive found
    const char* targets;                 // the target count of each adapter
};

TEST(AspiSimulatedBus, ADriveWithAnAddressIsThereAndTheOthersFillTheGaps) {
    // clang-format off
    const PlacementCase cases[] = {
        {"no addresses", {"", ""}, "(0,0)0 (0,1)1", "8"},
        {"the second at (0,1), as it was found", {"", "(0,1)"}, "(0,0)0 (0,1)1", "8"},
        {"the only drive at (0,3)", {"(0,3)"}, "(0,3)0", "8"},
        {"the first at (0,0), before the others", {"", "(0,0)", ""}, "(0,0)1 (0,1)0 (0,2)2", "8"},
        {"a drive on adapter 2, target 9", {"(2,9)", ""}, "(0,0)1 (2,9)0", "8 8 10"},
        {"a drive letter is no address", {"E:", ""}, "(0,0)0 (0,1)1", "8"},
        {"the highest target", {"(0,254)"}, "(0,254)0", "255"},
    };
    // clang-format on
    for (const PlacementCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text;
        for (const std::string& position : c.positions)
            text += "[drive]\n" + (position.empty() ? "" : "position = " + position + "\n");
        std::vector<sim::DriveDescription> descriptions;
        std::string error;
        ASSERT_TRUE(sim::ParseDescription(text, "drives.sim", descriptions, error)) << error;
        std::vector<std::shared_ptr<sim::Drive>> drives;
        for (const sim::DriveDescription& description : descriptions)
            drives.push_back(std::make_shared<sim::Drive>(description));
        aspi::SimulatedBus bus(drives);

        std::string places;
        std::string targets;
        for (int adapter = 0; adapter < bus.AdapterCount(); ++adapter) {
            aspi::AdapterInfo info;
            ASSERT_TRUE(bus.Adapter(adapter, &info)) << adapter;
            targets += (targets.empty() ? "" : " ") + std::to_string(info.maxTargets);
            for (int target = 0; target < 256; ++target) {
                EXPECT_FALSE(bus.HasDevice(adapter, target, 1)) << "only LUN 0 has a drive";
                if (!bus.HasDevice(adapter, target, 0)) continue;
                EXPECT_LT(target, info.maxTargets) << "a scan of the adapter finds the drive";
                // The drive there is the one that receives a command sent there.
                const uint8_t ready[6] = {};
                bus.Execute(adapter, target, 0, ready, sizeof ready, aspi::DataDirection::None,
                            nullptr, 0);
                for (size_t i = 0; i < drives.size(); ++i) {
                    if (drives[i]->Log().size() != 1) continue;
                    places += (places.empty() ? "(" : " (") + std::to_string(adapter) + "," +
                              std::to_string(target) + ")" + std::to_string(i);
                    drives[i]->Execute(ready, sizeof ready, sim::Direction::None, nullptr, 0);
                }
            }
        }
        EXPECT_EQ(places, c.places);
        EXPECT_EQ(targets, c.targets);
        EXPECT_FALSE(bus.Adapter(bus.AdapterCount(), nullptr));
    }
}

}  // namespace
