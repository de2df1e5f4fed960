/*
 * Notes each box in the open run's log twice, its title before it is shown and its text and answer
 * once closed, and returns the answer unchanged.
 */
#include "record/run_log_boxes.h"

#include "record/run_log.h"

int RunLogBoxes::Show(const std::string& text, const std::string& title, platform::MessageIcon icon,
                      platform::MessageButtons buttons) {
    NoteBoxShown(title);
    const int answer = shown_.Show(text, title, icon, buttons);
    NoteBoxClosed(text, title, icon, buttons, answer);
    return answer;
}
