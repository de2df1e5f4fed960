/*
 * Builds the run's settings from the environment and a parsed command line.
 */
#include "cli/command_line_settings.h"

#include "app/package_argument.h"

RunSettings RunSettingsForCommandLine(const CommandLine& line) {
    RunSettings settings = RunSettingsFromEnvironment();
    settings.terminal = AsksOnTheTerminal(line.Mode);
    if (!line.Error.empty()) return settings;
    PackageLocation package;
    // If the package argument cannot be located, the environment's folder and configuration name
    // stay as they were.
    if (LocatePackage(line.PackageFolder, &package)) {
        settings.packageFolder = package.Folder;
        settings.configurationName = package.ConfigurationName;
    }
    settings.logFile = line.LogFile;
    return settings;
}
