/*
 * Records each box's text and then shows it through the wrapped boxes, or on standard error when
 * there are none.
 */
#include "cli/recorded_message_boxes.h"

#include <cstdio>

int RecordedMessageBoxes::Show(const std::string& text, const std::string& title,
                               platform::MessageIcon icon, platform::MessageButtons buttons) {
    lastText_ = text;
    if (shown_ != nullptr) return shown_->Show(text, title, icon, buttons);
    std::fprintf(stderr, "%s: %s\n", title.c_str(), text.c_str());
    // Without boxes, a question gets No and any other box gets Ok.
    return platform::IsQuestion(buttons) ? platform::kIdNo : platform::kIdOk;
}
