#include "restart/reboot_failure.h"

#include <cstdio>

#include "config/program_texts.h"
#include "platform/platform.h"

std::string RebootFailureText(bool japanese) {
    return japanese ? "再起動できませんでした。" : "Can't reboot.";
}

void ShowRebootFailure() {
    const std::string text = RebootFailureText(UseJapanese());
    platform::ShowMessage(text, kErrorBoxTitle, platform::MessageIcon::Stop,
                          platform::MessageButtons::Ok);
}
