/*
 * Turns the program's arguments into one CommandLine and supplies the help and version texts.
 * ParseCommandLine walks argv once. A word that does not start with '-', or any word after "--",
 * is the package folder; each option sets a mode or a flag, with helpers that keep the mode single
 * and read drive numbers. The first error ends the walk. A second pass then checks how the options
 * combine and sets Error for the first rule broken. AsksOnTheTerminal names the modes that talk to
 * the user on the terminal.
 */
#include "cli/command_line.h"

#include <string_view>

namespace {

// Long enough for any drive table index; a number that does not fit is refused.
bool ReadDriveNumber(std::string_view text, int* drive) {
    // At most three digits, so the value stays within 0 to 999 and cannot overflow an int. "12"
    // gives 12, while "", "1234", "-1" and "1a" are refused and leave *drive untouched.
    if (text.empty() || text.size() > 3) return false;
    int value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    *drive = value;
    return true;
}

bool SetMode(CommandLine& line, CommandMode mode, std::string_view option) {
    // Dialogs is the default, so the first mode option always takes. A later one is accepted only
    // if it repeats the same mode: "--list --list" passes, but "--list --update" sets Error naming
    // the second option and returns false.
    if (line.Mode != CommandMode::Dialogs && line.Mode != mode) {
        line.Error =
            "only one of --list, --dry-run, --update, --describe-drive, --history, --help and "
            "--version may be given (" +
            std::string(option) + ")";
        return false;
    }
    line.Mode = mode;
    return true;
}

// "--drive N" or "--drive=N" (and the same for --describe-drive): the number into
// line.Drive. `i` moves past a separate number.
void ReadDriveOption(CommandLine& line, std::string_view option, int argc, const char* const* argv,
                     int& i) {
    // IsOption has already matched, so the argument is either the bare option or the option
    // followed by '='.
    const std::string_view argument = argv[i];
    const std::string needs =
        std::string(option) + " needs the number of a drive (zvfirm --list shows them)";
    std::string_view number;
    if (argument == option) {
        // A bare option given as the last argument has no number after it.
        if (i + 1 >= argc) {
            line.Error = needs;
            return;
        }
        // The next argument is taken as the number whatever it looks like, so "--drive --list"
        // reports "--list" as not a number. Advancing i makes the main loop skip it.
        number = argv[++i];
    } else {
        // For "--drive=7", option.size() is 7 and the substr from 8 gives "7". "--drive=" gives an
        // empty number, which ReadDriveNumber refuses.
        number = argument.substr(option.size() + 1);
    }
    if (!ReadDriveNumber(number, &line.Drive))
        line.Error = needs + ", not \"" + std::string(number) + "\"";
}

// Matches the option alone or followed by '=', so "--drive=3" matches "--drive" but "--drives"
// does not.
bool IsOption(std::string_view argument, std::string_view option) {
    return argument == option ||
           (argument.size() > option.size() && argument.substr(0, option.size()) == option &&
            argument[option.size()] == '=');
}

}  // namespace

CommandLine ParseCommandLine(int argc, const char* const* argv) {
    CommandLine line;
    bool optionsEnded = false;
    bool driveGiven = false;  // --drive, which --describe-drive does not take
    // The loop stops at the first error, so Error describes the earliest wrong argument; argv[0]
    // is skipped.
    for (int i = 1; i < argc && line.Error.empty(); ++i) {
        const std::string_view argument = argv[i];
        // A lone "-" and an empty argument count as a folder name, not as options; after "--"
        // every argument does, even one starting with '-'.
        if (optionsEnded || argument.empty() || argument[0] != '-' || argument == "-") {
            if (!line.PackageFolder.empty()) {
                line.Error = "only one package folder may be given";
                break;
            }
            line.PackageFolder = argument;
            // An empty argument, such as "" on a shell line, is refused rather than taken as the
            // current directory.
            if (line.PackageFolder.empty()) line.Error = "the package folder is an empty name";
            continue;
        }
        if (argument == "--") {
            optionsEnded = true;
        } else if (argument == "--help" || argument == "-h") {
            // SetMode's result is not needed here: on a clash it has already set Error, which ends
            // the loop.
            SetMode(line, CommandMode::Help, argument);
        } else if (argument == "--version") {
            SetMode(line, CommandMode::Version, argument);
        } else if (argument == "--list") {
            SetMode(line, CommandMode::List, argument);
        } else if (argument == "--dry-run") {
            SetMode(line, CommandMode::DryRun, argument);
        } else if (argument == "--update") {
            SetMode(line, CommandMode::Update, argument);
        } else if (argument == "--history") {
            SetMode(line, CommandMode::History, argument);
        } else if (argument == "--json") {
            line.Json = true;
        } else if (argument == "--yes" || argument == "-y") {
            line.Yes = true;
        } else if (argument == "--choose-package") {
            line.ChoosePackage = true;
        } else if (argument == "--json") {
            line.Json = true;
        } else if (IsOption(argument, "--drive")) {
            // Kept apart from line.Drive, because --describe-drive fills the same field and the
            // checks below must tell the two apart.
            driveGiven = true;
            ReadDriveOption(line, "--drive", argc, argv, i);
        } else if (IsOption(argument, "--describe-drive")) {
            // The mode is set first, so a clashing mode option is refused before its number is
            // read; the loop then ends on that error.
            if (SetMode(line, CommandMode::DescribeDrive, "--describe-drive"))
                ReadDriveOption(line, "--describe-drive", argc, argv, i);
        } else if (argument == "--log" || argument.substr(0, 6) == "--log=") {
            if (argument == "--log") {
                if (i + 1 >= argc) {
                    line.Error = "--log needs the name of a file for the support log";
                    break;
                }
                line.LogFile = argv[++i];
            } else {
                line.LogFile = argument.substr(6);
            }
            // Covers "--log=" and an empty next argument alike.
            if (line.LogFile.empty())
                line.Error = "--log needs the name of a file for the support log";
        } else {
            // Any other word starting with '-' lands here, including single-letter forms other
            // than -h and -y.
            line.Error = "unknown option " + std::string(argument);
        }
    }
    // The combination checks run only when every word parsed; the else-if chain sets at most one
    // error, the first rule broken in this order.
    if (!line.Error.empty()) return line;

    // For "--update" without --drive, Drive is still -1 and the first rule fires. --describe-drive
    // N also fills Drive, but driveGiven stays false, so it passes the second rule.
    const bool updates = line.Mode == CommandMode::DryRun || line.Mode == CommandMode::Update;
    if (updates && line.Drive < 0)
        line.Error = "--dry-run and --update need --drive N (zvfirm --list shows the drives)";
    else if (!updates && driveGiven)
        line.Error = "--drive goes with --dry-run or --update";
    else if (line.Yes && !updates)
        line.Error = "--yes goes with --dry-run or --update";
    else if (line.ChoosePackage && line.Mode != CommandMode::Dialogs)
        line.Error =
            "--choose-package goes with the window, not with --list, --dry-run, "
            "--update, --help or --version";
    else if (line.Mode == CommandMode::History && !line.PackageFolder.empty())
        line.Error = "--history takes no package folder: it shows the updates of every package";
    else if (line.Json && !updates && line.Mode != CommandMode::List &&
             line.Mode != CommandMode::History)
        line.Error = "--json goes with --list, --dry-run, --update or --history";
    else if (!line.LogFile.empty() && !updates && line.Mode != CommandMode::Dialogs)
        line.Error = "--log goes with --dry-run, --update or the window";
    return line;
}

// Each usage line lists the options that the combination checks in ParseCommandLine accept with
// that mode; --log is described apart.
std::string UsageText() {
    return "Usage:\n"
           "  zvfirm [PACKAGE_FOLDER]                        update in a window\n"
           "  zvfirm --choose-package [PACKAGE_FOLDER]       the same; without PACKAGE_FOLDER a\n"
           "                                                 folder chooser asks for the package\n"
           "  zvfirm --list [--json] [PACKAGE_FOLDER]        the drives the package can update\n"
           "  zvfirm --dry-run --drive N [--yes] [--json] [PACKAGE_FOLDER]\n"
           "                                                 the checks, and the commands an\n"
           "                                                 update would send (none is sent)\n"
           "  zvfirm --update --drive N [--yes] [--json] [PACKAGE_FOLDER]\n"
           "                                                 the update, in the terminal\n"
           "  zvfirm --describe-drive N [PACKAGE_FOLDER]     drive N as a simulated drive\n"
           "                                                 (read-only commands only)\n"
           "  zvfirm --history [--json]                      the updates made, newest first, with\n"
           "                                                 the firmware each drive attached\n"
           "                                                 now reports\n"
           "  zvfirm --help | --version\n"
           "\n"
           "PACKAGE_FOLDER holds the update package: the configuration file (the program's\n"
           "name followed by .INI, else zorvfirm.ini) and the firmware images. Without it, they\n"
           "are read from the current directory. A file may stand for its folder: a file whose\n"
           "name ends in .ini (any case) is read as the configuration file, whatever its name.\n"
           "N is the number --list shows before a drive. --yes (-y) answers every question with\n"
           "Yes. -h is --help.\n"
           "--json prints the result as one JSON document on standard output (the progress\n"
           "and the questions stay on standard error).\n"
           "Every update and dry run writes a support log of the commands it sends, in\n"
           "$XDG_STATE_HOME/zvfirm (else ~/.local/state/zvfirm). --log FILE, given with the\n"
           "window, --dry-run or --update, writes it to FILE instead (a file that does not\n"
           "exist yet).\n"
           "Exit status: 0 success (--list: at least one drive can be updated; Cancel in the\n"
           "folder chooser), 1 failure or No, 2 a wrong command line.\n";
}

std::string VersionText() { return std::string("zvfirm ") + ZVFIRM_VERSION + "\n"; }

// Help, Version, History and the window mode are left out, so they return false.
bool AsksOnTheTerminal(CommandMode mode) {
    return mode == CommandMode::List || mode == CommandMode::DryRun ||
           mode == CommandMode::Update || mode == CommandMode::DescribeDrive;
}
