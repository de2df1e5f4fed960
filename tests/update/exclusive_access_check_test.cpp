// The drive held for this process alone before the first command, through the checks the
// dialog, the terminal's update and the dry run all make.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "config/program_values.h"
#include "config/update_config.h"
#include "platform/platform.h"
#include "platform/substitute/recording_message_boxes.h"
#include "platform/substitute/scripted_drive_bus.h"
#include "scsi/drive_entry.h"
#include "update/exclusive_access_check.h"
#include "update/pre_update_checks.h"

namespace {

using platform::DriveConnection;
using platform::ExclusiveHold;

struct Case {
    const char* name;
    ExclusiveHold hold = {};
    const char* letter = "E";  // the selected drive's; "" for a drive behind the ASPI manager
    DriveConnection connection = DriveConnection::SataAta;
    int answer = platform::kIdYes;  // to a question
    bool japanese = false;
    bool expected = true;
    std::vector<char> holds = {'E'};
    const char* box = nullptr;        // the error box's text, if any
    const char* packageVersion = "";  // with the drive's 1.06, a later-version question
    std::vector<char> releases = {};  // let go by the checks themselves
};

std::ostream& operator<<(std::ostream& out, const Case& c) { return out << c.name; }

// clang-format off
const Case kCases[] = {
    {.name = "AFreeDriveIsHeld"},
    {.name = "AHeldDriveRefusesAndNamesTheProgram",
     .hold = {true, "cdrecord", 4242}, .expected = false,
     .box = "The drive is in use by another program.\n\nProgram: cdrecord (process ID 4242)"},
    {.name = "AHolderThatProcDoesNotShow", .hold = {true, "", 0}, .expected = false,
     .box = "The drive is in use by another program."},
    {.name = "Japanese", .hold = {true, "wodim", 17}, .japanese = true, .expected = false,
     .box = "ドライブは他のプログラムが使用中です。\n\nプログラム: wodim (プロセス ID 17)"},
    {.name = "AnAspiDriveIsNotHeldHere", .letter = "", .holds = {}},
    {.name = "NoHoldWhenTheUsbQuestionIsAnsweredNo",
     .connection = DriveConnection::UsbBridge, .answer = platform::kIdNo, .expected = false,
     .holds = {}},
    // A check after the hold that refuses lets the drive go at once: nothing follows.
    {.name = "ALaterVersionAnsweredNoLetsTheDriveGo", .answer = platform::kIdNo,
     .expected = false, .packageVersion = "1.02", .releases = {'E'}},
    {.name = "ALaterVersionAnsweredYesKeepsItHeld", .packageVersion = "1.02"},
};
// clang-format on

class HoldFixture : public testing::Test {
protected:
    void SetUp() override {
        std::memset(DriveTable, 0, sizeof DriveTable);
        std::memset(&Config, 0, sizeof Config);
        DriveCount = 2;
        SelectedDrive = 1;
        std::strcpy(DriveTable[0].DriveLetter, "D");
        bus_.SetDrive('D', {});
        bus_.SetDrive('E', {});
        services_ = platform::Platform();
        services_.Drives = &bus_;
        services_.Messages = &messages_;
    }
    void TearDown() override {
        // What a case held is let go through its own bus, as the update's end would.
        {
            platform::ScopedServices scoped(services_);
            ReleaseSelectedDrive();
        }
        std::memset(DriveTable, 0, sizeof DriveTable);
        DriveCount = 0;
        SelectedDrive = 0;
        Lcid = 1033;
    }
    platform::substitute::ScriptedDriveBus bus_;
    platform::substitute::RecordingMessageBoxes messages_;
    platform::Services services_;
};

class ExclusiveAccessCheckTest : public HoldFixture, public testing::WithParamInterface<Case> {};

TEST_P(ExclusiveAccessCheckTest, HoldsOrRefuses) {
    const Case& c = GetParam();
    std::strcpy(DriveTable[1].DriveLetter, c.letter);
    std::strcpy(Config.Version, c.packageVersion);
    std::memcpy(DriveTable[1].Revision, "1.06", 4);
    bus_.SetAttachment('E', {c.connection, "/dev/sr1", "/dev/sg1"});
    bus_.SetHold('E', c.hold);
    messages_.QueueAnswer(c.answer);
    Lcid = c.japanese ? kLcidJapanese : 1033;
    platform::ScopedServices scoped(services_);

    EXPECT_EQ(CheckBeforeUpdate(), c.expected);

    EXPECT_EQ(bus_.Holds(), c.holds);
    EXPECT_EQ(bus_.Releases(), c.releases);
    std::vector<std::string> errors;
    for (const auto& box : messages_.Boxes())
        if (box.title == "Error - Upgrade Program") {
            errors.push_back(box.text);
            EXPECT_EQ(box.icon, platform::MessageIcon::Stop);
            EXPECT_EQ(box.buttons, platform::MessageButtons::Ok);
        }
    EXPECT_EQ(errors,
              c.box == nullptr ? std::vector<std::string>{} : std::vector<std::string>{c.box});
    // Refused or not, the check itself sends the drive nothing.
    EXPECT_TRUE(bus_.Opens().empty());
    EXPECT_TRUE(bus_.Requests().empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, ExclusiveAccessCheckTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& param) {
                             return std::string(param.param.name);
                         });

// The dialog may update one drive, then another: the first is let go when the second is held.
TEST_F(HoldFixture, UpdatingAnotherDriveLetsTheFirstGo) {
    std::strcpy(DriveTable[1].DriveLetter, "E");
    platform::ScopedServices scoped(services_);
    SelectedDrive = 0;
    EXPECT_TRUE(CheckBeforeUpdate());
    SelectedDrive = 1;
    EXPECT_TRUE(CheckBeforeUpdate());
    EXPECT_EQ(bus_.Holds(), (std::vector<char>{'D', 'E'}));
    ASSERT_FALSE(bus_.Releases().empty());
    EXPECT_EQ(bus_.Releases().back(), 'D');
    // The same drive again: held as it is, nothing let go.
    const size_t released = bus_.Releases().size();
    EXPECT_TRUE(CheckBeforeUpdate());
    EXPECT_EQ(bus_.Releases().size(), released);
}

}  // namespace
