// Puts a window that the program waits on in front of the user. A box that opens behind
// another program's window leaves the user waiting for an update that has long ended, so
// the box is raised and asked for the focus; a window manager may refuse the focus to a
// program that does not have it, so the box then also asks for attention, which the
// taskbar shows until the user comes to it.
#pragma once

class QWidget;

namespace ui {

// Shows, raises and activates `window`; when the program is not the active one, also asks
// for attention (the urgency hint). The hint stays as long as the window:
// the program waits for it until the user has answered, wherever the focus has gone.
void ShowInFront(QWidget& window);

// Sets the urgency hint of the ICCCM (WM_HINTS), which X11 taskbars show; Qt's own alert
// sets only the newer _NET_WM_STATE_DEMANDS_ATTENTION. Does nothing outside X11.
void SetX11UrgencyHint(QWidget& window);

}  // namespace ui
