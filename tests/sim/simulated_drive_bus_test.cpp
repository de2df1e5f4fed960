#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "sim/description.h"
#include "sim/sim_drive.h"
#include "sim/simulated_drive_bus.h"

namespace {

using platform::PassThroughBlock;
using sim::SimulatedDriveBus;

std::shared_ptr<sim::Drive> MakeDrive(sim::Medium medium, std::vector<sim::Fault> faults = {}) {
    sim::DriveDescription description;
    description.medium = medium;
    description.faults = std::move(faults);
    return std::make_shared<sim::Drive>(description);
}

sim::Fault FaultOnCommand(uint32_t ordinal, sim::FaultEffect effect) {
    sim::Fault fault;
    fault.trigger = sim::FaultTrigger::Command;
    fault.ordinal = ordinal;
    fault.effect = effect;
    return fault;
}

PassThroughBlock Request(std::vector<uint8_t> cdb, uint8_t dataIn, void* data, uint32_t length) {
    PassThroughBlock block{};
    block.Sptd.Length = 44;
    block.Sptd.TargetId = 1;
    block.Sptd.CdbLength = static_cast<uint8_t>(cdb.size());
    block.Sptd.SenseInfoLength = 32;
    block.Sptd.DataIn = dataIn;
    block.Sptd.DataTransferLength = length;
    block.Sptd.TimeOutValue = 10;
    block.Sptd.DataBuffer = data;
    block.Sptd.SenseInfoOffset = 48;
    std::memcpy(block.Sptd.Cdb, cdb.data(), cdb.size());
    return block;
}

TEST(SimulatedDriveBus, AttachedDrivesAreDEAndSoOn) {
    SimulatedDriveBus bus({MakeDrive(sim::Medium::Empty), MakeDrive(sim::Medium::Loaded)});
    EXPECT_EQ(bus.DriveType('D'), platform::kDriveCdrom);
    EXPECT_EQ(bus.DriveType('E'), platform::kDriveCdrom);
    EXPECT_EQ(bus.DriveType('e'), platform::kDriveCdrom);
    for (char letter : std::string("ABCFZ"))
        EXPECT_EQ(bus.DriveType(letter), platform::kDriveNoRootDir) << letter;
    EXPECT_EQ(bus.Open('F', true), platform::kInvalidDrive);
    EXPECT_EQ(bus.Open('C', false), platform::kInvalidDrive);
}

// A drive whose description names a letter is there; the others fill the free letters in
// the order of the file. Read as "letter and number of the drive in the file" for every
// letter that has a drive.
TEST(SimulatedDriveBus, ADriveWithALetterIsThereAndTheOthersFillTheGaps) {
    struct Case {
        const char* name;
        std::vector<std::string> positions;  // of each drive in the file; "" none
        const char* letters;
    };
    // clang-format off
    const Case cases[] = {
        {"no letters", {"", ""}, "D0 E1"},
        {"the second at E:, as it was found", {"", "E:"}, "D0 E1"},
        {"the only drive at F:", {"F:"}, "F0"},
        {"the first at E:", {"E:", "", ""}, "D1 E0 F2"},
        {"one at Z:, one at D:", {"Z:", "", "D:"}, "D2 E1 Z0"},
        {"an ASPI address is no letter", {"(0,1)", ""}, "D0 E1"},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::shared_ptr<sim::Drive>> drives;
        std::string text;
        for (const std::string& position : c.positions)
            text += "[drive]\n" + (position.empty() ? "" : "position = " + position + "\n");
        std::vector<sim::DriveDescription> descriptions;
        std::string error;
        ASSERT_TRUE(sim::ParseDescription(text, "drives.sim", descriptions, error)) << error;
        for (const sim::DriveDescription& description : descriptions)
            drives.push_back(std::make_shared<sim::Drive>(description));
        SimulatedDriveBus bus(drives);

        std::vector<bool> asked(drives.size(), false);
        std::string letters;
        for (char letter = 'A'; letter <= 'Z'; ++letter) {
            if (bus.DriveType(letter) != platform::kDriveCdrom) continue;
            const platform::DriveHandle handle = bus.Open(letter, false);
            ASSERT_NE(handle, platform::kInvalidDrive) << letter;
            PassThroughBlock ready = Request({0x00, 0, 0, 0, 0, 0}, platform::kDataIn, nullptr, 0);
            uint32_t systemError = 0;
            ASSERT_TRUE(bus.Send(handle, ready, &systemError)) << letter;
            bus.Close(handle);
            // The drive asked is the one whose log grew to its first command; every drive is
            // asked once at most.
            for (size_t i = 0; i < drives.size(); ++i) {
                if (drives[i]->Log().size() != 1 || asked[i]) continue;
                asked[i] = true;
                letters +=
                    (letters.empty() ? "" : " ") + std::string(1, letter) + std::to_string(i);
            }
        }
        EXPECT_EQ(letters, c.letters);
    }
}

TEST(SimulatedDriveBus, CarriesCommandsToTheDriveOfTheLetter) {
    auto empty = MakeDrive(sim::Medium::Empty);
    auto loaded = MakeDrive(sim::Medium::Loaded);
    SimulatedDriveBus bus({empty, loaded});

    platform::DriveHandle e = bus.Open('E', true);
    ASSERT_NE(e, platform::kInvalidDrive);
    uint32_t mask = 0;
    EXPECT_TRUE(bus.QueryAlignmentMask(e, &mask));
    EXPECT_EQ(mask, SimulatedDriveBus::kAlignmentMask);

    // INQUIRY: the data lands in the buffer of the request.
    uint8_t inquiry[36] = {};
    PassThroughBlock block = Request({0x12, 0, 0, 0, 36, 0}, platform::kDataIn, inquiry, 36);
    uint32_t systemError = 0;
    ASSERT_TRUE(bus.Send(e, block, &systemError));
    EXPECT_EQ(block.Sptd.ScsiStatus, 0);
    EXPECT_EQ(inquiry[0], 0x05);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(inquiry + 8), 8), "ZORVANT ");

    // TEST UNIT READY on the loaded drive is good; only E: saw the commands.
    block = Request({0x00, 0, 0, 0, 0, 0}, platform::kDataUnspecified, nullptr, 0);
    ASSERT_TRUE(bus.Send(e, block, &systemError));
    EXPECT_EQ(block.Sptd.ScsiStatus, 0);
    bus.Close(e);
    EXPECT_FALSE(bus.QueryAlignmentMask(e, &mask));
    EXPECT_TRUE(empty->Log().empty());
    ASSERT_EQ(loaded->Log().size(), 2u);
    EXPECT_EQ(loaded->Log()[0].direction, sim::Direction::In);
    EXPECT_EQ(loaded->Log()[0].length, 36u);
    EXPECT_EQ(loaded->Log()[1].direction, sim::Direction::None);

    // A check condition arrives with its sense data, and counts as carried out.
    platform::DriveHandle d = bus.Open('D', false);
    ASSERT_NE(d, platform::kInvalidDrive);
    block = Request({0x00, 0, 0, 0, 0, 0}, platform::kDataUnspecified, nullptr, 0);
    ASSERT_TRUE(bus.Send(d, block, &systemError));
    EXPECT_EQ(block.Sptd.ScsiStatus, 2);
    EXPECT_EQ(block.SenseBuffer[2], 0x02);
    EXPECT_EQ(block.SenseBuffer[12], 0x3A);
    EXPECT_EQ(block.SenseBuffer[13], 0x01);
    bus.Close(d);
}

TEST(SimulatedDriveBus, SendsOutgoingDataAsDataOut) {
    auto drive = MakeDrive(sim::Medium::Loaded);
    SimulatedDriveBus bus({drive});
    platform::DriveHandle d = bus.Open('D', true);
    std::vector<uint8_t> chunk(512, 0xA5);
    PassThroughBlock block =
        Request({0x3B, 0x04, 0, 0, 0, 0, 0, 0x02, 0x00, 0}, platform::kDataOut, chunk.data(), 512);
    uint32_t systemError = 0;
    EXPECT_TRUE(bus.Send(d, block, &systemError));
    bus.Close(d);
    ASSERT_EQ(drive->Log().size(), 1u);
    EXPECT_EQ(drive->Log()[0].direction, sim::Direction::Out);
    EXPECT_EQ(drive->Log()[0].length, 512u);
    EXPECT_EQ(drive->Log()[0].cdb.size(), 10u);
}

TEST(SimulatedDriveBus, ATimeOutFailsTheRequestWith121) {
    SimulatedDriveBus bus(
        {MakeDrive(sim::Medium::Loaded, {FaultOnCommand(1, sim::FaultEffect::TimeOut)})});
    platform::DriveHandle d = bus.Open('D', true);
    PassThroughBlock block = Request({0x00, 0, 0, 0, 0, 0}, platform::kDataUnspecified, nullptr, 0);
    uint32_t systemError = 0;
    EXPECT_FALSE(bus.Send(d, block, &systemError));
    EXPECT_EQ(systemError, platform::kErrorSemTimeout);
    EXPECT_EQ(block.SenseBuffer[2], 0);
    // The drive is still there.
    EXPECT_TRUE(bus.Send(d, block, &systemError));
    bus.Close(d);
}

TEST(SimulatedDriveBus, AVanishedDriveFailsWithNotReadyAndOpensNoMore) {
    SimulatedDriveBus bus(
        {MakeDrive(sim::Medium::Loaded, {FaultOnCommand(2, sim::FaultEffect::Vanish)})});
    platform::DriveHandle d = bus.Open('D', true);
    PassThroughBlock block = Request({0x00, 0, 0, 0, 0, 0}, platform::kDataUnspecified, nullptr, 0);
    uint32_t systemError = 0;
    ASSERT_TRUE(bus.Send(d, block, &systemError));
    EXPECT_FALSE(bus.Send(d, block, &systemError));
    EXPECT_EQ(systemError, platform::kErrorNotReady);
    systemError = 0;
    EXPECT_FALSE(bus.Send(d, block, &systemError));
    EXPECT_EQ(systemError, platform::kErrorNotReady);
    bus.Close(d);
    EXPECT_EQ(bus.Open('D', true), platform::kInvalidDrive);
    EXPECT_EQ(bus.Open('D', false), platform::kInvalidDrive);
    // The letter still names a drive; it just cannot be reached.
    EXPECT_EQ(bus.DriveType('D'), platform::kDriveCdrom);
}

}  // namespace

namespace {

// The exclusive hold between processes, modelled by a lock on a file beside the
// description: a second bus (as a second process would make) is refused while the first
// holds, and may hold once the first lets go.
TEST(SimulatedDriveBusHold, ASecondHolderIsRefusedUntilTheFirstLetsGo) {
    const std::string lock =
        testing::TempDir() + "zv_sim_hold_" + std::to_string(getpid()) + ".lock";
    std::remove(lock.c_str());
    SimulatedDriveBus first({MakeDrive(sim::Medium::Empty)}, lock);
    SimulatedDriveBus second({MakeDrive(sim::Medium::Empty)}, lock);
    SimulatedDriveBus unmodelled({MakeDrive(sim::Medium::Empty)});

    EXPECT_FALSE(first.HoldExclusive('D').Refused);
    EXPECT_FALSE(first.HoldExclusive('D').Refused);  // this process holds it already
    const platform::ExclusiveHold refused = second.HoldExclusive('D');
    EXPECT_TRUE(refused.Refused);
    EXPECT_EQ(refused.HolderPid, 0);  // the holder is this very process, never named
    EXPECT_FALSE(second.HoldExclusive('E').Refused);  // no such drive: nothing to hold
    EXPECT_FALSE(unmodelled.HoldExclusive('D').Refused);
    // The hold refuses only those who ask for the drive alone.
    const platform::DriveHandle handle = second.Open('D', true);
    EXPECT_NE(handle, platform::kInvalidDrive);
    second.Close(handle);

    first.ReleaseExclusive('D');
    EXPECT_FALSE(second.HoldExclusive('D').Refused);
    EXPECT_TRUE(first.HoldExclusive('D').Refused);
    second.ReleaseExclusive('D');
    std::remove(lock.c_str());
}

}  // namespace
