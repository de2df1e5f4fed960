#include "ui/window_attention.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <QApplication>
#include <QGuiApplication>
#include <QWidget>

#if QT_CONFIG(xcb)
#include <xcb/xcb.h>
#endif

namespace ui {

void ShowInFront(QWidget& window) {
    // Asked before the window is shown and asks for the focus: whether another program
    // has it now.
    const bool programActive = QApplication::activeWindow() != nullptr;
    window.show();
    window.raise();
    window.activateWindow();
    if (programActive) return;
    QApplication::alert(&window);
    SetX11UrgencyHint(window);
}

void SetX11UrgencyHint(QWidget& window) {
#if QT_CONFIG(xcb)
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (x11 == nullptr || x11->connection() == nullptr) return;
    xcb_connection_t* connection = x11->connection();
    const auto id = static_cast<xcb_window_t>(window.winId());

    // WM_HINTS holds nine 32-bit fields, the flags first. Qt writes the other fields; only
    // the urgency flag changes here.
    constexpr uint32_t kFields = 9;
    constexpr uint32_t kUrgencyHint = 1U << 8;
    std::array<uint32_t, kFields> hints{};
    const xcb_get_property_cookie_t cookie =
        xcb_get_property(connection, 0, id, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 0, kFields);
    if (xcb_get_property_reply_t* reply = xcb_get_property_reply(connection, cookie, nullptr)) {
        if (reply->format == 32) {
            const auto length = static_cast<uint32_t>(xcb_get_property_value_length(reply));
            std::memcpy(hints.data(), xcb_get_property_value(reply),
                        std::min<size_t>(length, sizeof hints));
        }
        std::free(reply);
    }
    hints[0] |= kUrgencyHint;
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS,
                        32, kFields, hints.data());
    xcb_flush(connection);
#else
    (void)window;
#endif
}

}  // namespace ui
