// Which commands the dry run lets reach the drive: every command of the program, sent the
// way the update sends it, through the dry run's drive bus. A command that only reads must
// reach the drive (the checks and the worker decide on its answer); a command that changes
// the drive must be held back and answered with success.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "cli/dry_run_services.h"
#include "config/update_config.h"
#include "drive/commands.h"
#include "platform/platform.h"
#include "platform/scsi_codes.h"
#include "platform/substitute/scripted_drive_bus.h"
#include "scsi/drive_entry.h"
#include "scsi/exec_scsi_command.h"

namespace {

using platform::substitute::ScriptedDriveBus;

struct CommandCase {
    const char* name;
    uint8_t melcoInquiry;  // the package's choice of INQUIRY
    std::function<ScsiResult(const DriveEntry&, uint8_t* data)> send;
    uint8_t opcode;
    bool reachesTheDrive;
};

void PrintTo(const CommandCase& c, std::ostream* out) { *out << c.name; }

// clang-format off
const CommandCase kCases[] = {
    {"TestUnitReady", 0, [](auto& e, auto*) { return TestUnitReady(e); }, 0x00, true},
    {"Inquiry", 0, [](auto& e, auto* d) { return Inquiry(e, d, 36); }, 0x12, true},
    {"InquiryOfExternalDrives", 1, [](auto& e, auto* d) { return Inquiry(e, d, 36); }, 0x13, true},
    {"ReadBufferVersion", 0, [](auto& e, auto* d) { return ReadBuffer(e, d, 7, 0, 0, 0x84); },
     0x3C, true},
    {"ReadBufferArea", 0, [](auto& e, auto* d) { return ReadBuffer(e, d, 64, 0x3400, 0, 0x81); },
     0x3C, true},
    {"ReadBoardInfo", 0, [](auto& e, auto* d) { return ReadBoardInfo(e, d, 16, 0xF8048); },
     0xF5, true},
    {"WriteBufferChunk", 0, [](auto& e, auto* d) { return WriteBuffer(e, d, 64, 0, 4, 0); },
     0x3B, false},
    {"WriteBufferFinalChunk", 0, [](auto& e, auto* d) { return WriteBuffer(e, d, 64, 64, 5, 0); },
     0x3B, false},
    {"WriteBufferSecondaryBegin", 0,
     [](auto& e, auto*) { return WriteBuffer(e, nullptr, 0, 0, 0, 0x80); }, 0x3B, false},
    {"WriteBufferSecondaryCommit", 0,
     [](auto& e, auto*) { return WriteBuffer(e, nullptr, 0, 0, 0, 0x82); }, 0x3B, false},
    {"StartStopUnitOpenTray", 0, [](auto& e, auto*) { return StartStopUnit(e, 2, 0); }, 0x1B,
     false},
    {"WriteVendorData", 0, [](auto& e, auto* d) { return WriteVendorData(e, d, 10, 0x3A); }, 0xF0,
     false},
};
// clang-format on

class DryRunCommand : public ::testing::TestWithParam<CommandCase> {
protected:
    void SetUp() override {
        std::memset(&Config, 0, sizeof Config);
        Config.MelcoInquiry = GetParam().melcoInquiry;
        UsePassThrough = 1;
        entry_.DriveLetter[0] = 'E';
        drives_.SetDrive('E', {});
        // A drive that would fail the command: a held command must not get this answer.
        drives_.DefaultAnswer.Status(scsi::kStatusCheckCondition)
            .Sense({0x70, 0, 0x05, 0, 0, 0, 0, 10, 0, 0, 0, 0, 0x24, 0});
    }

    ScriptedDriveBus drives_;
    DryRunPlan plan_;
    DriveEntry entry_{};
};

TEST_P(DryRunCommand, ReachesTheDriveOnlyWhenItOnlyReads) {
    const CommandCase& c = GetParam();
    DryRunDriveBus dryRun(drives_, plan_, "1.10A00");
    const platform::ScopedService drives(&platform::Services::Drives, &dryRun);
    std::vector<uint8_t> data(64, 0x5A);

    const ScsiResult result = c.send(entry_, data.data());

    const std::vector<PlannedStep> steps = plan_.Steps();
    ASSERT_EQ(steps.size(), 1u);
    ASSERT_FALSE(steps[0].Cdb.empty());
    EXPECT_EQ(steps[0].Cdb[0], c.opcode);
    if (c.reachesTheDrive) {
        ASSERT_EQ(drives_.Requests().size(), 1u);
        EXPECT_EQ(drives_.Requests()[0].cdb[0], c.opcode);
        EXPECT_EQ(steps[0].Type, PlannedStep::Kind::Sent);
        EXPECT_EQ(result, kScsiTargetError) << "the drive's own answer is the result";
    } else {
        EXPECT_TRUE(drives_.Requests().empty());
        EXPECT_EQ(steps[0].Type, PlannedStep::Kind::NotSent);
        EXPECT_EQ(result, kScsiOk);
    }
    // Every command of the program has a name in the printed plan.
    EXPECT_EQ(DescribeStep(steps[0]).find("command 0x"), std::string::npos)
        << DescribeStep(steps[0]);
}

INSTANTIATE_TEST_SUITE_P(Commands, DryRunCommand, ::testing::ValuesIn(kCases),
                         [](const auto& param) { return std::string(param.param.name); });

// An operation code the program does not know is held back: the dry run never sends a
// command whose effect it cannot tell.
TEST(DryRunUnknownCommand, IsHeldBack) {
    ScriptedDriveBus drives;
    drives.SetDrive('E', {});
    DryRunPlan plan;
    DryRunDriveBus dryRun(drives, plan, "1.10A00");
    const platform::DriveHandle handle = dryRun.Open('E', false);
    platform::PassThroughBlock block{};
    block.Sptd.CdbLength = 12;
    block.Sptd.Cdb[0] = 0x2A;  // WRITE (10)
    uint32_t systemError = 0;
    EXPECT_TRUE(dryRun.Send(handle, block, &systemError));
    dryRun.Close(handle);
    EXPECT_TRUE(drives.Requests().empty());
    ASSERT_EQ(plan.Steps().size(), 1u);
    EXPECT_EQ(plan.Steps()[0].Type, PlannedStep::Kind::NotSent);
    EXPECT_EQ(DescribeStep(plan.Steps()[0]).rfind("not sent   command 0x2a", 0), 0u)
        << DescribeStep(plan.Steps()[0]);
}

}  // namespace
