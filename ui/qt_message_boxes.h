// Message boxes shown with Qt. A box belongs to the window that waits for its answer, the
// modal dialog running when it is shown, so that the window manager keeps it above that
// dialog; a box shown during start-up, before any dialog, has no owner. Every box blocks
// all of the program's windows until it is answered, and comes to the front when it opens
// (ui/window_attention.h), so that it is never left behind another program's window.
#pragma once

#include <string>

#include "platform/message_box.h"

namespace ui {

class QtMessageBoxes final : public platform::MessageBoxes {
public:
    int Show(const std::string& text, const std::string& title, platform::MessageIcon icon,
             platform::MessageButtons buttons) override;
};

}  // namespace ui
