// Qt ends the process with an abort when its platform cannot start: a QT_QPA_PLATFORM it
// has no plugin for, a display server that turns it away after the display check let it
// through. Held while the QApplication is made, this turns that end into one plain line on
// standard error and exit status 1, as a missing display ends; Qt's warnings meanwhile
// are held back and passed on once the window system runs.
#pragma once

#include <string>

namespace ui {

class WindowSystemStart {
public:
    explicit WindowSystemStart(bool japanese);
    // Puts the previous message handler back and hands it what was held back.
    ~WindowSystemStart();
    WindowSystemStart(const WindowSystemStart&) = delete;
    WindowSystemStart& operator=(const WindowSystemStart&) = delete;
};

// The one line said instead of the abort, in the user's language; `cause` is Qt's first
// word on it (its first warning, or the fatal message's first line).
std::string WindowSystemFailedText(const std::string& cause, bool japanese);

}  // namespace ui
