// The power check before an update, on the readings the power supply can give: refused on a
// nearly empty battery, asked on a fuller one (No being the safe answer), and let through on
// mains or when nothing could be read, with a line on standard error for the latter.
#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "config/program_texts.h"
#include "config/program_values.h"
#include "platform/platform.h"
#include "platform/substitute/recording_message_boxes.h"
#include "platform/substitute/scripted_battery.h"
#include "update/power_check.h"
#include "update/safety_checks.h"

namespace {

using platform::MessageButtons;
using platform::MessageIcon;
using platform::substitute::ScriptedBattery;

// One battery reading together with what CheckPowerSupply must do with it: its result, the box it
// shows and what it writes to standard error.
struct PowerCase {
    const char* name;
    platform::BatteryReading reading;
    // A 0 queues nothing; every row with 0 also expects no question.
    int answer;           // the user's answer to a question; 0: none queued
    bool goesOn;          // CheckPowerSupply's result
    const char* boxText;  // the one box shown; null: none
    // Ok marks an error box and YesNoDefaultNo a question. The loop picks the expected title and
    // icon from this, and it is read only when boxText is set.
    MessageButtons buttons;
    // Compared with the whole captured stream, so "" means nothing may be written.
    const char* errLine;  // standard error, whole
};

// The rows pin the bound between refusing and asking: 24 % is refused outright while 25 % is
// asked. On mains even 3 % goes on with no box, and an unreadable battery goes on with a line on
// standard error.
TEST(PowerCheck, RefusesAsksOrGoesOn) {
    // The refusal text expected at 24 %, one step below the bound.
    const char* const low =
        "The battery is at 24 %. Connect the computer to mains power before updating the "
        "drive's firmware.";
    const char* const question =
        "The computer is running on battery (25 %). An update that is cut off by an empty "
        "battery can leave the drive unusable. Update anyway?";
    const char* const question80 =
        "The computer is running on battery (80 %). An update that is cut off by an empty "
        "battery can leave the drive unusable. Update anyway?";
    const int yes = platform::kIdYes;
    const int no = platform::kIdNo;
    // clang-format off
    const PowerCase cases[] = {
        {"on mains, nearly empty", ScriptedBattery::OnMains(3), 0, true, nullptr, MessageButtons::Ok, ""},
        {"on battery at 18 %", ScriptedBattery::OnBattery(18), 0, false,
         "The battery is at 18 %. Connect the computer to mains power before updating the drive's firmware.",
         MessageButtons::Ok, ""},
        {"on battery at 0 %", ScriptedBattery::OnBattery(0), 0, false,
         "The battery is at 0 %. Connect the computer to mains power before updating the drive's firmware.",
         MessageButtons::Ok, ""},
        {"just below the bound", ScriptedBattery::OnBattery(24), 0, false, low, MessageButtons::Ok, ""},
        {"at the bound, Yes", ScriptedBattery::OnBattery(25), yes, true, question, MessageButtons::YesNoDefaultNo, ""},
        {"at the bound, No", ScriptedBattery::OnBattery(25), no, false, question, MessageButtons::YesNoDefaultNo, ""},
        {"at 80 %, Yes", ScriptedBattery::OnBattery(80), yes, true, question80, MessageButtons::YesNoDefaultNo, ""},
        {"at 80 %, No", ScriptedBattery::OnBattery(80), no, false, question80, MessageButtons::YesNoDefaultNo, ""},
        {"UPower not reachable", ScriptedBattery::NotRead("UPower not reachable"), 0, true, nullptr,
         MessageButtons::Ok, "zvfirm: the battery could not be checked (UPower not reachable); the update goes on.\n"},
        {"no battery", ScriptedBattery::NotRead("no battery"), 0, true, nullptr, MessageButtons::Ok,
         "zvfirm: the battery could not be checked (no battery); the update goes on.\n"},
    };
    // clang-format on
    for (const PowerCase& c : cases) {
        // The rows run in one loop, so each failure is labelled with its row's name.
        SCOPED_TRACE(c.name);
        ScriptedBattery battery;
        battery.Reading = c.reading;
        platform::substitute::RecordingMessageBoxes boxes;
        if (c.answer != 0) boxes.QueueAnswer(c.answer);
        // Replaces only the power supply and the message boxes, and only for this iteration.
        platform::ScopedService power(&platform::Services::PowerSupply, &battery);
        platform::ScopedService messages(&platform::Services::Messages, &boxes);

        // Capture covers just the call, so the stream holds only what CheckPowerSupply wrote.
        testing::internal::CaptureStderr();
        const bool goesOn = CheckPowerSupply();
        const std::string err = testing::internal::GetCapturedStderr();

        EXPECT_EQ(goesOn, c.goesOn);
        // Exactly one read of the battery per check, whatever the outcome.
        EXPECT_EQ(battery.Reads, 1);
        EXPECT_EQ(err, c.errLine);
        const auto shown = boxes.Boxes();
        if (c.boxText == nullptr) {
            EXPECT_TRUE(shown.empty());
            // With no box expected, the title, icon and button checks below are skipped.
            continue;
        }
        // Guards shown[0] below.
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].text, c.boxText);
        EXPECT_EQ(shown[0].buttons, c.buttons);
        // Refusals are error boxes with a Stop icon; questions are information boxes with a
        // Question icon.
        if (c.buttons == MessageButtons::Ok) {
            EXPECT_EQ(shown[0].title, kErrorBoxTitle);
            EXPECT_EQ(shown[0].icon, MessageIcon::Stop);
        } else {
            EXPECT_EQ(shown[0].title, kInformationBoxTitle);
            EXPECT_EQ(shown[0].icon, MessageIcon::Question);
        }
    }
}

// The language is switched through Lcid.
TEST(PowerCheck, SpeaksJapaneseWhenTheUserDoes) {
    // The destructor restores Lcid even when an ASSERT leaves the test early, so later tests still
    // run in English.
    struct Japanese {
        uint32_t saved = Lcid;
        Japanese() { Lcid = kLcidJapanese; }
        ~Japanese() { Lcid = saved; }
    } japanese;
    struct Case {
        int percentage;
        const char* text;
    };
    // 18 % gives the refusal and 80 % gives the question. With No queued, both calls return false.
    const Case cases[] = {
        {18,
         "バッテリーの残量は 18 % です。ドライブのファームウェアを更新する前に、コンピュータを AC "
         "電源に接続して下さい。"},
        {80,
         "コンピュータはバッテリーで動作しています（残量 80 "
         "%）。バッテリー切れで更新が中断されると、"
         "ドライブが使用できなくなることがあります。更新を続けますか？"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.percentage);
        ScriptedBattery battery;
        battery.Reading = ScriptedBattery::OnBattery(c.percentage);
        platform::substitute::RecordingMessageBoxes boxes;
        boxes.QueueAnswer(platform::kIdNo);
        platform::ScopedService power(&platform::Services::PowerSupply, &battery);
        platform::ScopedService messages(&platform::Services::Messages, &boxes);
        EXPECT_FALSE(CheckPowerSupply());
        ASSERT_EQ(boxes.Boxes().size(), 1u);
        EXPECT_EQ(boxes.Boxes()[0].text, c.text);
    }
}

// The safety checks refuse what the power check refuses, before anything else is asked.
TEST(PowerCheck, IsOneOfTheSafetyChecks) {
    // 10 % is below the bound, so CheckDriveSafety must refuse. The single read shows the power
    // check ran exactly once within it.
    ScriptedBattery battery;
    battery.Reading = ScriptedBattery::OnBattery(10);
    platform::substitute::RecordingMessageBoxes boxes;
    platform::ScopedService power(&platform::Services::PowerSupply, &battery);
    platform::ScopedService messages(&platform::Services::Messages, &boxes);
    EXPECT_FALSE(CheckDriveSafety());
    EXPECT_EQ(battery.Reads, 1);
}

}  // namespace
