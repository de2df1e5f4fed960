#include "app/logged_message_boxes.h"

#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

namespace {

// The button that Enter presses: the first one, as in a Windows message box, but No for a
// question whose safe answer is No.
int DefaultAnswer(platform::MessageButtons buttons) {
    switch (buttons) {
    case platform::MessageButtons::Ok: return platform::kIdOk;
    case platform::MessageButtons::YesNo: return platform::kIdYes;
    case platform::MessageButtons::YesNoDefaultNo: return platform::kIdNo;
    }
    return platform::kIdOk;
}

}  // namespace

int LoggedMessageBoxes::Show(const std::string& text, const std::string& title,
                             platform::MessageIcon icon, platform::MessageButtons buttons) {
    const int answer = DefaultAnswer(buttons);
    // Not inherited by anything the program starts, and never written through a link
    // planted at the log's name.
    const int fd =
        open(logPath_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
    std::FILE* file = fd < 0 ? nullptr : fdopen(fd, "a");
    if (file == nullptr && fd >= 0) close(fd);
    if (file == nullptr) {
        std::fprintf(stderr, "zvfirm: cannot append to ZVFIRM_MESSAGE_LOG %s: %s: %s\n",
                     logPath_.c_str(), title.c_str(), text.c_str());
        return answer;
    }
    std::fprintf(file, "[%s] icon=%s buttons=%s answer=%d\n%s\n\n", title.c_str(),
                 platform::MessageIconName(icon), platform::MessageButtonsName(buttons), answer,
                 text.c_str());
    std::fclose(file);
    return answer;
}
