/*
 * Answers and records test message boxes under one mutex. Show takes the box's answer from the
 * queue that QueueAnswer fills, otherwise from its buttons, and Boxes returns a copy of the
 * record.
 */
#include "platform/substitute/recording_message_boxes.h"

namespace platform::substitute {

int RecordingMessageBoxes::Show(const std::string& text, const std::string& title, MessageIcon icon,
                                MessageButtons buttons) {
    // onShow runs before the lock is taken, so it can call Boxes or QueueAnswer without blocking
    // on the mutex.
    if (onShow) onShow();
    std::lock_guard<std::mutex> lock(mutex_);
    int answer = buttons == MessageButtons::YesNo            ? kIdYes
                 : buttons == MessageButtons::YesNoDefaultNo ? kIdNo
                                                             : kIdOk;
    if (!answers_.empty()) {
        answer = answers_.front();
        answers_.pop_front();
    }
    boxes_.push_back({text, title, icon, buttons, answer});
    return answer;
}

void RecordingMessageBoxes::QueueAnswer(int answer) {
    std::lock_guard<std::mutex> lock(mutex_);
    answers_.push_back(answer);
}

std::vector<RecordingMessageBoxes::Shown> RecordingMessageBoxes::Boxes() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return boxes_;
}

}  // namespace platform::substitute
