// The services of one run, chosen once where the program starts: the drive bus (the
// system's drives, or simulated ones), the message boxes (shown, logged to a file, or the
// terminal's; whichever they are, each box is also written to the support log of the
// update or dry run open at the time), the files (of the current directory, or of a package folder
// given on the command line) and the operating-system services of the platform layer. Nothing below
// the program's entry reads the environment to pick an implementation; the ASPI manager library,
// which is loaded on its own, makes its own choice of bus.
#pragma once

#include <memory>
#include <ostream>
#include <string>

#include "platform/platform.h"

class LoggedMessageBoxes;
class PackageFolderFiles;
class RunLogBoxes;
namespace sim {
class SimulatedDriveBus;
}

// What the environment asks of a run. Empty strings ask for nothing.
struct RunSettings {
    // ZVFIRM_SIMULATE: a description file of simulated drives, which then take the place
    // of the system's drives entirely (a file that cannot be read attaches no drive).
    std::string simulatedDrives;
    // ZVFIRM_MESSAGE_LOG: message boxes are appended to this file and answered with their
    // default button instead of being shown.
    std::string messageLog;
    // XDG_STATE_HOME and HOME: the folder of the run's records (record/record_folder.h).
    std::string recordFolder;

    // From the command line. `packageFolder`: the package's files are opened in that folder
    // instead of the current directory. `configurationName`: the configuration file the
    // user named, a plain name in that folder (app/package_argument.h); empty: found as
    // without one. `terminal`: a mode that asks its questions on the terminal, whose boxes
    // then take the place of the shown or logged ones.
    std::string packageFolder;
    std::string configurationName;
    bool terminal = false;
    // --log FILE: the support log of each run is written to this file instead of a file of
    // its own in the records' folder.
    std::string logFile;
};

// Reads the ZVFIRM_ variables above.
RunSettings RunSettingsFromEnvironment();

// Puts the chosen services into the platform record for its lifetime and the previous
// record back after; owns the implementations it chose.
class RunServices {
public:
    // `shownBoxes` are the user interface's boxes, used unless a message log is asked for;
    // `terminalBoxes` those of a terminal mode. A description of simulated drives that
    // cannot be read is reported on `errors`.
    RunServices(const RunSettings& settings, platform::MessageBoxes& shownBoxes,
                std::ostream& errors, platform::MessageBoxes* terminalBoxes = nullptr);
    ~RunServices();
    RunServices(const RunServices&) = delete;
    RunServices& operator=(const RunServices&) = delete;

private:
    platform::Services Choose(const RunSettings& settings, platform::MessageBoxes& shownBoxes,
                              std::ostream& errors, platform::MessageBoxes* terminalBoxes);

    std::unique_ptr<sim::SimulatedDriveBus> simulatedDrives_;
    std::unique_ptr<LoggedMessageBoxes> loggedBoxes_;
    std::unique_ptr<RunLogBoxes> runLogBoxes_;
    std::unique_ptr<PackageFolderFiles> packageFiles_;
    platform::ScopedServices scoped_;
};
