/*
 * Maps the platform's icon and button kinds onto a Qt message box, shows it application-modal over
 * the active modal widget, and turns the pressed button into the platform's OK, Yes or No id.
 */
#include "ui/qt_message_boxes.h"

#include <QApplication>
#include <QMessageBox>
#include <QString>

#include "ui/window_attention.h"

namespace ui {

namespace {

// Any value outside these three enumerators falls through to no icon.
QMessageBox::Icon QtIcon(platform::MessageIcon icon) {
    switch (icon) {
    case platform::MessageIcon::Stop: return QMessageBox::Critical;
    case platform::MessageIcon::Information: return QMessageBox::Information;
    case platform::MessageIcon::Question: return QMessageBox::Question;
    }
    return QMessageBox::NoIcon;
}

QString FromUtf8(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

int QtMessageBoxes::Show(const std::string& text, const std::string& title,
                         platform::MessageIcon icon, platform::MessageButtons buttons) {
    const bool yesNo = platform::IsQuestion(buttons);
    QMessageBox box(QtIcon(icon), FromUtf8(title), FromUtf8(text),
                    yesNo ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Ok,
                    QApplication::activeModalWidget());
    // Plain YesNo makes Yes the default button; any other question kind makes No the default, so
    // pressing Enter answers No.
    box.setDefaultButton(buttons == platform::MessageButtons::YesNo ? QMessageBox::Yes
                         : yesNo                                    ? QMessageBox::No
                                                                    : QMessageBox::Ok);
    box.setWindowModality(Qt::ApplicationModal);
    ShowInFront(box);
    const int pressed = box.exec();
    // An Ok box reports OK however it was closed.
    if (!yesNo) return platform::kIdOk;
    // Closing a Yes/No box any other way (Escape, the window's close button) is a No.
    return pressed == QMessageBox::Yes ? platform::kIdYes : platform::kIdNo;
}

}  // namespace ui
