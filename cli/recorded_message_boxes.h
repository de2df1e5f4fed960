// The terminal's message boxes with the last one kept: with --json the document says what
// the run ended on (an error at start-up, a refusal, a question answered No, the update's
// outcome box), which the boxes have already said on standard error.
#pragma once

#include <string>

#include "platform/message_box.h"

// Used on the one thread that runs the terminal mode (every box is shown there).
class RecordedMessageBoxes final : public platform::MessageBoxes {
public:
    // `shown` may be null: then as platform::ShowMessage does without boxes.
    explicit RecordedMessageBoxes(platform::MessageBoxes* shown) : shown_(shown) {}

    int Show(const std::string& text, const std::string& title, platform::MessageIcon icon,
             platform::MessageButtons buttons) override;

    // The text of the last box shown; empty before the first.
    const std::string& LastText() const { return lastText_; }

private:
    platform::MessageBoxes* shown_;
    std::string lastText_;
};
