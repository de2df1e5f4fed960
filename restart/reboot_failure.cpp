/*
 * Keeps the reboot failure text in both languages; ShowRebootFailure picks the language through
 * UseJapanese and shows it with a stop icon and one OK button.
 */
#include "restart/reboot_failure.h"

#include <cstdio>

#include "config/program_texts.h"
#include "platform/platform.h"

namespace {

constexpr BilingualText kCantReboot{"Can't reboot.", "再起動できませんでした。"};

}  // namespace

std::string RebootFailureText(bool japanese) { return kCantReboot.In(japanese); }

void ShowRebootFailure() {
    const std::string text = RebootFailureText(UseJapanese());
    platform::ShowMessage(text, kErrorBoxTitle, platform::MessageIcon::Stop,
                          platform::MessageButtons::Ok);
}
