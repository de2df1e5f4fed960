// The message boxes of the run, as the program shows them, with each box also written to
// the support log of the run open at the time (record/run_log.h): a refusal, a question,
// an outcome, in the exact words the user saw. The program's entry puts it around the
// boxes it chose (app/run_services.cpp).
#pragma once

#include "platform/message_box.h"

class RunLogBoxes final : public platform::MessageBoxes {
public:
    explicit RunLogBoxes(platform::MessageBoxes& shown) : shown_(shown) {}

    int Show(const std::string& text, const std::string& title, platform::MessageIcon icon,
             platform::MessageButtons buttons) override;

    // The boxes that show (or log, or print) them.
    platform::MessageBoxes& Shown() const { return shown_; }

private:
    platform::MessageBoxes& shown_;
};
