// zvfirm: the Qt application around the start-up sequence.
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <optional>

#include <unistd.h>

#include <QApplication>
#include <QFile>
#include <QLibraryInfo>
#include <QTranslator>

#include "app/firmware_updater_app.h"
#include "app/run_services.h"
#include "cli/command_line.h"
#include "cli/command_line_settings.h"
#include "cli/terminal_message_boxes.h"
#include "cli/terminal_program.h"
#include "config/program_values.h"
#include "platform/platform.h"
#include "platform/refused_signals.h"
#include "platform/standard_streams.h"
#include "ui/dialog_stages.h"
#include "ui/fonts.h"
#include "ui/package_chooser.h"
#include "ui/qt_message_boxes.h"
#include "ui/window_system_start.h"

namespace {

// Qt 6.4's Wayland platform, when the application is destroyed, waits for its event thread,
// and that thread can be left waiting for good in wl_display_read_events, for a read that
// the main thread prepared and never made (a race in Qt's Wayland client): the program would
// stay on, windowless, after its end. Everything of the program's own is closed before this
// is called, so on Wayland the process ends here, without Qt's teardown; the compositor
// takes the closed connection as any other. On other platforms Qt ends as usual.
int EndOfWindowedRun(int status) {
    if (QGuiApplication::platformName() == QLatin1String("wayland")) {
        std::cout.flush();
        std::cerr.flush();
        std::fflush(nullptr);
        std::_Exit(status);
    }
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    // Before anything starts a thread: every thread inherits the block of the signals that
    // one thread of their own takes, and closed or vanishing outputs never end an update.
    platform::PrepareStandardStreams();
    platform::TakeTerminationSignals();

    // Every service of the run is chosen here, once, before anything uses one. The shown
    // boxes are only used once the window framework runs below; a terminal mode asks on the
    // terminal, and only someone at one: a script's input is not read.
    const CommandLine line = ParseCommandLine(argc, argv);
    ui::QtMessageBoxes shownBoxes;
    TerminalMessageBoxes terminalBoxes(
        stderr, isatty(STDIN_FILENO) ? stdin : nullptr, line.Yes,
        platform::Platform().System->UserDefaultLcid() == kLcidJapanese);
    RunSettings settings = RunSettingsForCommandLine(line);
    // A package still to be chosen in the window is known only once the chooser has
    // answered: the services, which open the package's files, wait for it.
    const bool choosing = line.Error.empty() && line.ChoosePackage && line.PackageFolder.empty();
    std::optional<RunServices> services;
    if (!choosing) services.emplace(settings, shownBoxes, std::cerr, &terminalBoxes);

    // The terminal modes, and one plain line instead of Qt's abort when no display can be
    // opened: all before Qt starts.
    if (const std::optional<int> status = StartFromCommandLine(line)) return *status;

    // A platform Qt cannot start (a QT_QPA_PLATFORM it does not know, a server that turns it
    // away) ends with one line too, not with Qt's abort.
    std::optional<ui::WindowSystemStart> startGuard(
        std::in_place, platform::Platform().System->UserDefaultLcid() == kLcidJapanese);
    QApplication application(argc, argv);
    startGuard.reset();
    // The desktop entry's name: on Wayland it is the windows' application id, by which the
    // taskbar finds the entry's icon and name (the windows' own icon does not reach it).
    QGuiApplication::setDesktopFileName(QStringLiteral("org.zvfirm.zvfirm"));
    // QApplication sets the whole C locale from the environment. Version strings are read
    // with "%f", which in a German locale would stop at the '.' of "1.04": keep numbers in
    // the C locale and leave the other categories to the user's locale.
    std::setlocale(LC_NUMERIC, "C");

    // Qt's own translation gives the Japanese labels of the Yes/No buttons; the program's
    // texts choose their language themselves.
    QTranslator qtTranslations;
    if (platform::Platform().System->UserDefaultLcid() == kLcidJapanese &&
        qtTranslations.load(QStringLiteral("qtbase_ja"),
                            QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtTranslations);

    // The dialogs run one after the other, each in its own loop: the moment between them,
    // with no window shown, must not end the program.
    QApplication::setQuitOnLastWindowClosed(false);
    ui::InstallFontSubstitutions();

    if (choosing) {
        const QString folder = ui::ChoosePackageFolder(
            platform::Platform().System->UserDefaultLcid() == kLcidJapanese);
        // Cancel: the user chose not to update now, which is no failure.
        if (folder.isEmpty()) {
            services.reset();
            return EndOfWindowedRun(0);
        }
        settings.packageFolder = QFile::encodeName(folder).toStdString();
        services.emplace(settings, shownBoxes, std::cerr, &terminalBoxes);
    }

    int status = 0;
    {
        DialogStages stages;
        CFirmwareUpdaterApp app(stages);
        app.InitInstance();
        status = app.ExitStatus();
    }
    services.reset();
    return EndOfWindowedRun(status);
}
