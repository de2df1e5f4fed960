#include "ui/window_system_start.h"

#include <cstdio>
#include <string>
#include <vector>

#include <unistd.h>

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include "cli/terminal_text.h"
#include "config/program_texts.h"

namespace ui {

namespace {

constexpr int kExitFailure = 1;

struct HeldMessage {
    QtMsgType type;
    std::string category;
    QString text;
};

// Written only on the thread that makes the QApplication, while the guard lives: Qt's
// platform start runs on that thread alone.
QtMessageHandler previousHandler = nullptr;
std::vector<HeldMessage> held;
bool japaneseLine = false;

std::string FirstLine(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    const qsizetype end = bytes.indexOf('\n');
    return std::string(bytes.constData(), static_cast<size_t>(end < 0 ? bytes.size() : end));
}

void HoldOrEnd(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type != QtFatalMsg) {
        held.push_back({type, context.category != nullptr ? context.category : "", text});
        return;
    }
    const std::string cause = held.empty() ? FirstLine(text) : FirstLine(held.front().text);
    const std::string line = WindowSystemFailedText(cause, japaneseLine);
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
    // Nothing has started yet that needs ending: no update, no record, no drive held.
    _exit(kExitFailure);
}

}  // namespace

WindowSystemStart::WindowSystemStart(bool japanese) {
    japaneseLine = japanese;
    held.clear();
    previousHandler = qInstallMessageHandler(HoldOrEnd);
}

WindowSystemStart::~WindowSystemStart() {
    qInstallMessageHandler(previousHandler);
    for (const HeldMessage& message : held) {
        const QMessageLogContext context(
            nullptr, 0, nullptr, message.category.empty() ? nullptr : message.category.c_str());
        if (previousHandler != nullptr)
            previousHandler(message.type, context, message.text);
        else
            std::fprintf(stderr, "%s%s%s\n", message.category.c_str(),
                         message.category.empty() ? "" : ": ",
                         message.text.toLocal8Bit().constData());
    }
    held.clear();
}

std::string WindowSystemFailedText(const std::string& cause, bool japanese) {
    static constexpr BilingualText kFailed{
        "zvfirm: the display cannot be used ({cause}); on a terminal use zvfirm --list or "
        "zvfirm --update --drive N [PACKAGE_FOLDER].\n",
        "zvfirm: ディスプレイを使えません ({cause})。端末では zvfirm --list または "
        "zvfirm --update --drive N [PACKAGE_FOLDER] を使って下さい。\n"};
    // Qt's words may quote what the environment said (a platform's name): shown, not obeyed.
    const std::string shownCause = TerminalText(cause);
    return FillIn(kFailed.In(japanese), {{"cause", shownCause}});
}

}  // namespace ui
