// The program's arguments: a package folder, and the terminal modes that run the same
// engine without windows.
#pragma once

#include <string>

enum class CommandMode { Dialogs, Help, Version, List, DryRun, Update, DescribeDrive, History };

struct CommandLine {
    CommandMode Mode = CommandMode::Dialogs;
    // The package argument: the package folder, or a file in it (app/package_argument.h);
    // empty: the current directory, as without arguments.
    std::string PackageFolder;
    int Drive = -1;              // --drive N or --describe-drive N; -1 when not given
    bool Yes = false;            // --yes: every question is answered Yes
    bool ChoosePackage = false;  // --choose-package: without a package argument, ask for one
    bool Json = false;           // --json: the result as one JSON document on standard output
    std::string LogFile;         // --log FILE: the support log goes there; empty: the default
    std::string Error;           // not empty when the arguments are wrong; says what is wrong
};

// The modes that ask and answer on the terminal, with the drives (--list, --dry-run,
// --update, --describe-drive).
bool AsksOnTheTerminal(CommandMode mode);

// Reads argv[1] onwards; never fails, a wrong command line comes back with Error set.
CommandLine ParseCommandLine(int argc, const char* const* argv);

// The --help text (English, the options are English words).
std::string UsageText();
// The --version line.
std::string VersionText();
