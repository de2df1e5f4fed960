#include "app/run_services.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "app/logged_message_boxes.h"
#include "app/package_folder_files.h"
#include "config/ini_reader.h"
#include "platform/linux/linux_platform.h"
#include "record/record_folder.h"
#include "record/run_log.h"
#include "record/run_log_boxes.h"
#include "record/run_package_folder.h"
#include "sim/attached.h"
#include "sim/simulated_drive_bus.h"

namespace {

std::string Variable(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// The path made absolute, so that the log names the folder wherever it is read; as it is
// when it cannot be.
std::string Absolute(const std::string& path) {
    std::error_code error;
    const std::filesystem::path absolute =
        std::filesystem::absolute(std::filesystem::path(path.empty() ? "." : path), error);
    if (error) return path;
    std::string normal = absolute.lexically_normal().string();
    if (normal.size() > 1 && normal.back() == '/') normal.pop_back();
    return normal;
}

}  // namespace

RunSettings RunSettingsFromEnvironment() {
    RunSettings settings;
    settings.simulatedDrives = Variable("ZVFIRM_SIMULATE");
    settings.messageLog = Variable("ZVFIRM_MESSAGE_LOG");
    settings.recordFolder = RecordFolderFor(std::getenv("XDG_STATE_HOME"), std::getenv("HOME"));
    return settings;
}

RunServices::RunServices(const RunSettings& settings, platform::MessageBoxes& shownBoxes,
                         std::ostream& errors, platform::MessageBoxes* terminalBoxes)
    : scoped_(Choose(settings, shownBoxes, errors, terminalBoxes)) {}

RunServices::~RunServices() = default;

// Runs before scoped_ is built (members are built in the order they are declared), so
// the implementations it makes are owned by the time the record names them.
platform::Services RunServices::Choose(const RunSettings& settings,
                                       platform::MessageBoxes& shownBoxes, std::ostream& errors,
                                       platform::MessageBoxes* terminalBoxes) {
    platform::Services services = platform::linux_os::LinuxServices();
    RecordFolder = settings.recordFolder;
    ChosenConfigurationName = settings.configurationName;
    RunPackageFolder = AbsolutePackageFolder(settings.packageFolder);
    SupportLogFile = settings.logFile.empty() ? "" : Absolute(settings.logFile);

    if (!settings.simulatedDrives.empty()) {
        // The lock beside the description models the drives' exclusive hold between
        // processes that simulate the same drives.
        simulatedDrives_ = std::make_unique<sim::SimulatedDriveBus>(
            sim::LoadAttachedDrives(settings.simulatedDrives.c_str(), errors),
            settings.simulatedDrives + ".lock");
        services.Drives = simulatedDrives_.get();
    }

    if (settings.terminal && terminalBoxes != nullptr) {
        services.Messages = terminalBoxes;
    } else if (!settings.messageLog.empty()) {
        loggedBoxes_ = std::make_unique<LoggedMessageBoxes>(settings.messageLog);
        services.Messages = loggedBoxes_.get();
    } else {
        services.Messages = &shownBoxes;
    }
    runLogBoxes_ = std::make_unique<RunLogBoxes>(*services.Messages);
    services.Messages = runLogBoxes_.get();

    if (!settings.packageFolder.empty()) {
        packageFiles_ =
            std::make_unique<PackageFolderFiles>(*services.Files, settings.packageFolder);
        services.Files = packageFiles_.get();
    }
    return services;
}
