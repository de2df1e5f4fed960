/*
 * Reads the power source through the platform's optional power supply service and turns it into go
 * or stop. Mains and unreadable sources pass; a battery reading meets the threshold and then a
 * Yes/No question. Filled puts the percentage into the shown language's text.
 */
#include "update/power_check.h"

#include <cstdio>
#include <string>

#include "config/program_texts.h"
#include "platform/platform.h"

namespace {

constexpr BilingualText kBatteryTooLow = {
    "The battery is at {percent} %. Connect the computer to mains power before updating the "
    "drive's firmware.",
    "バッテリーの残量は {percent} % です。ドライブのファームウェアを更新する前に、"
    "コンピュータを AC 電源に接続して下さい。"};
constexpr BilingualText kOnBatteryQuestion = {
    "The computer is running on battery ({percent} %). An update that is cut off by an empty "
    "battery can leave the drive unusable. Update anyway?",
    "コンピュータはバッテリーで動作しています（残量 {percent} %）。"
    "バッテリー切れで更新が中断されると、ドライブが使用できなくなることがあります。"
    "更新を続けますか？"};

// Writes the number as plain digits into the {percent} placeholder: 18 gives "The battery is at 18
// %." in the English text.
std::string Filled(const BilingualText& text, int percent) {
    const std::string value = std::to_string(percent);
    return FillIn(text.Shown(), {{"percent", value}});
}

}  // namespace

bool CheckPowerSupply() {
    platform::Battery* battery = platform::Platform().PowerSupply;
    // Without a service the reading is made Unknown with its own reason, so the lack of a service
    // does not block the update.
    const platform::BatteryReading reading =
        battery != nullptr ? battery->Read()
                           : platform::BatteryReading{platform::PowerSource::Unknown, 0,
                                                      "no power supply service"};
    switch (reading.Source) {
    case platform::PowerSource::Mains: return true;
    case platform::PowerSource::Unknown:
        std::fprintf(stderr, "zvfirm: the battery could not be checked (%s); the update goes on.\n",
                     reading.WhyUnknown.c_str());
        return true;
    case platform::PowerSource::Battery: break;
    }
    // The comparison is strict: at exactly 25 % the user is asked rather than refused.
    if (reading.Percentage < kLowestBatteryPercent) {
        platform::ShowMessage(Filled(kBatteryTooLow, reading.Percentage), kErrorBoxTitle,
                              platform::MessageIcon::Stop, platform::MessageButtons::Ok);
        return false;
    }
    // Only an explicit Yes lets the update go on; any other return from the box refuses it.
    return platform::ShowMessage(Filled(kOnBatteryQuestion, reading.Percentage),
                                 kInformationBoxTitle, platform::MessageIcon::Question,
                                 platform::MessageButtons::YesNoDefaultNo) == platform::kIdYes;
}
