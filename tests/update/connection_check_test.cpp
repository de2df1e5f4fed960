// The question before an update through a USB bridge, through the checks the dialog, the
// terminal's update and the dry run all make before the first command.
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "config/program_values.h"
#include "config/update_config.h"
#include "platform/platform.h"
#include "platform/substitute/recording_message_boxes.h"
#include "platform/substitute/scripted_drive_bus.h"
#include "scsi/drive_entry.h"
#include "update/pre_update_checks.h"

namespace {

using platform::DriveConnection;
using platform::MessageButtons;
using platform::MessageIcon;

// The English question expected, word for word, in the one box shown when the selected drive is on
// a USB bridge. Any change to the wording in the checks must be made here too.
const char kQuestion[] =
    "This drive is connected through a USB bridge. Many bridges do not pass a firmware download "
    "reliably, and a failed download can leave the drive unusable. Connect it internally if you "
    "can. Update anyway?";
// The same question expected when Lcid is kLcidJapanese (the UsbInJapanese case).
const char kQuestionJa[] =
    "このドライブは USB ブリッジを介して接続されています。多くのブリッジはファームウェアの"
    "転送を確実には通さず、転送に失敗するとドライブが使えなくなることがあります。"
    "できれば内部に接続して下さい。それでも更新しますか？";

// One row per connection kind. The defaults describe the common case: drive E, a Yes queued,
// English text, CheckBeforeUpdate returning true and no box shown.
struct Case {
    const char* name;
    DriveConnection connection;
    const char* letter = "E";  // the selected drive's; "" for a drive behind the ASPI manager
    int answer = platform::kIdYes;
    bool japanese = false;
    // What CheckBeforeUpdate must return for this row.
    bool expected = true;
    const char* question = nullptr;  // the text asked, if any
};

// Lets gtest print a failing parameter by its name instead of its raw bytes.
std::ostream& operator<<(std::ostream& out, const Case& c) { return out << c.name; }

// clang-format off
const Case kCases[] = {
    {.name = "SataAsksNothing", .connection = DriveConnection::SataAta},
    {.name = "ScsiAsksNothing", .connection = DriveConnection::ScsiSas},
    {.name = "VirtioAsksNothing", .connection = DriveConnection::Virtio},
    {.name = "SimulatedAsksNothing", .connection = DriveConnection::Simulated},
    {.name = "UnknownAsksNothing", .connection = DriveConnection::Unknown},
    {.name = "UsbAnsweredYesGoesOn", .connection = DriveConnection::UsbBridge,
     .question = kQuestion},
    {.name = "UsbAnsweredNoStops", .connection = DriveConnection::UsbBridge,
     .answer = platform::kIdNo, .expected = false, .question = kQuestion},
    {.name = "UsbInJapanese", .connection = DriveConnection::UsbBridge,
     .answer = platform::kIdNo, .japanese = true, .expected = false, .question = kQuestionJa},
    {.name = "AspiDriveHasNoLetterToAsk", .connection = DriveConnection::UsbBridge, .letter = ""},
};
// clang-format on

class ConnectionCheckTest : public testing::TestWithParam<Case> {
protected:
    // Clears the global drive table and Config so nothing from an earlier test reaches the checks.
    // Two drives with index 1 selected makes DriveTable[1], lettered from the case, the drive that
    // is checked.
    void SetUp() override {
        std::memset(DriveTable, 0, sizeof DriveTable);
        std::memset(&Config, 0, sizeof Config);
        DriveCount = 2;
        SelectedDrive = 1;
        Lcid = 1033;
    }
    // Leaves the globals empty and the language English for the tests that follow.
    void TearDown() override {
        std::memset(DriveTable, 0, sizeof DriveTable);
        DriveCount = 0;
        SelectedDrive = 0;
        Lcid = 1033;
    }
};

// Worked case UsbAnsweredNoStops: E is on a UsbBridge and No is queued, so CheckBeforeUpdate
// returns false after exactly one box carrying kQuestion.
TEST_P(ConnectionCheckTest, AsksOnlyForAUsbBridge) {
    const Case& c = GetParam();
    platform::substitute::ScriptedDriveBus bus;
    bus.SetDrive('D', {});
    bus.SetDrive('E', {});
    // The other drive is behind a bridge too: only the selected drive's connection counts.
    bus.SetAttachment('D', {DriveConnection::SataAta, "/dev/sr0", "/dev/sg0"});
    // Only E's connection varies by case; D stays SataAta.
    bus.SetAttachment('E', {c.connection, "/dev/sr1", "/dev/sg1"});
    std::strcpy(DriveTable[0].DriveLetter, "D");
    // With an empty letter (AspiDriveHasNoLetterToAsk), the case expects no question and a true
    // result, even though E's attachment is a UsbBridge.
    std::strcpy(DriveTable[1].DriveLetter, c.letter);
    platform::substitute::RecordingMessageBoxes messages;
    messages.QueueAnswer(c.answer);
    // Starts from the platform's own services and replaces only the drive bus and the message
    // boxes; they are installed through ScopedServices for the rest of the test.
    platform::Services services = platform::Platform();
    services.Drives = &bus;
    services.Messages = &messages;
    platform::ScopedServices scoped(services);
    Lcid = c.japanese ? kLcidJapanese : 1033;

    // Whatever the outcome, the boxes and bus traffic are examined afterwards.
    EXPECT_EQ(CheckBeforeUpdate(), c.expected);

    const auto boxes = messages.Boxes();
    if (c.question == nullptr) {
        EXPECT_TRUE(boxes.empty());
    } else {
        // ASSERT rather than EXPECT, so boxes[0] is never read from an empty vector.
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, c.question);
        // The title stays English even in the Japanese case, since UsbInJapanese expects this same
        // title.
        EXPECT_EQ(boxes[0].title, "Information - Upgrade Program");
        EXPECT_EQ(boxes[0].icon, MessageIcon::Question);
        // No is the answer of Enter, of the message log and of a terminal without --yes.
        EXPECT_EQ(boxes[0].buttons, MessageButtons::YesNoDefaultNo);
    }
    // Asking opens nothing and sends nothing.
    EXPECT_TRUE(bus.Opens().empty());
    // The check decides from the attachment alone: no request reaches the drive in any case.
    EXPECT_TRUE(bus.Requests().empty());
}

// Each test is named after Case::name, so names must be unique and valid gtest identifiers.
INSTANTIATE_TEST_SUITE_P(EachConnection, ConnectionCheckTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& param) {
                             return std::string(param.param.name);
                         });

// Nobody to ask (no message boxes registered): the question counts as No.
TEST(ConnectionCheck, WithoutMessageBoxesAUsbBridgeRefuses) {
    std::memset(DriveTable, 0, sizeof DriveTable);
    std::memset(&Config, 0, sizeof Config);
    DriveCount = 1;
    SelectedDrive = 0;
    std::strcpy(DriveTable[0].DriveLetter, "D");
    platform::substitute::ScriptedDriveBus bus;
    bus.SetDrive('D', {});
    bus.SetAttachment('D', {DriveConnection::UsbBridge, "/dev/sr0", ""});
    platform::Services services = platform::Platform();
    services.Drives = &bus;
    services.Messages = nullptr;
    platform::ScopedServices scoped(services);

    // With no message boxes, the question's text is expected on standard error instead; only a
    // part of it is matched.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(CheckBeforeUpdate());
    EXPECT_NE(testing::internal::GetCapturedStderr().find("connected through a USB bridge"),
              std::string::npos);
    EXPECT_TRUE(bus.Requests().empty());
    // There is no fixture here, so the globals are reset by hand.
    std::memset(DriveTable, 0, sizeof DriveTable);
    DriveCount = 0;
}

}  // namespace
