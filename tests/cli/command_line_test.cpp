// The command line: modes, drive number, package folder and the mistakes a user makes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/package_folder_files.h"
#include "cli/command_line.h"
#include "platform/substitute/memory_files.h"

namespace {

// One row of the parse table: the arguments that follow the program name, and the mode, folder,
// drive and --yes flag expected when the row has no error. Rows that give no --drive expect -1.
// The check for error rows compares only the error text, so their other fields are not compared.
struct ParseCase {
    std::vector<const char*> arguments;  // after the program name
    CommandMode mode;
    std::string folder;
    int drive;
    bool yes;
    std::string error;  // a word the error must contain; empty: no error
    // These default to false, so the many rows that omit them expect --choose-package and --json
    // to be off.
    bool choose = false;
    bool json = false;
};

// Puts the program name "zvfirm" in front so each table row holds only the user's arguments, as
// argv[1] onward. The vector keeps the pointers alive for the length of the ParseCommandLine call.
CommandLine Parse(const std::vector<const char*>& arguments) {
    std::vector<const char*> argv{"zvfirm"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return ParseCommandLine(static_cast<int>(argv.size()), argv.data());
}

// Each row is parsed on its own. A row that expects success must match on all seven fields. A row
// that expects an error passes as soon as its word appears in the error text.
TEST(CommandLine, ReadsModesFoldersAndDrives) {
    // clang-format off
    const ParseCase cases[] = {
        {{}, CommandMode::Dialogs, "", -1, false, ""},
        {{"pkg"}, CommandMode::Dialogs, "pkg", -1, false, ""},
        {{"--help"}, CommandMode::Help, "", -1, false, ""},
        {{"-h"}, CommandMode::Help, "", -1, false, ""},
        {{"--version"}, CommandMode::Version, "", -1, false, ""},
        {{"--list"}, CommandMode::List, "", -1, false, ""},
        {{"--list", "/srv/fw"}, CommandMode::List, "/srv/fw", -1, false, ""},
        {{"/srv/fw", "--list"}, CommandMode::List, "/srv/fw", -1, false, ""},
        {{"--dry-run", "--drive", "0", "pkg"}, CommandMode::DryRun, "pkg", 0, false, ""},
        {{"--update", "--drive=12", "--yes", "pkg"}, CommandMode::Update, "pkg", 12, true, ""},
        {{"--update", "-y", "--drive", "3"}, CommandMode::Update, "", 3, true, ""},
        {{"--list", "--", "--odd-name"}, CommandMode::List, "--odd-name", -1, false, ""},
        {{"--list", "/srv/fw/Setup.INI"}, CommandMode::List, "/srv/fw/Setup.INI", -1, false, ""},
        {{"--choose-package"}, CommandMode::Dialogs, "", -1, false, "", true, false},
        {{"--choose-package", "/srv/fw/Setup.INI"}, CommandMode::Dialogs, "/srv/fw/Setup.INI", -1, false, "", true, false},
        {{"/srv/fw", "--choose-package"}, CommandMode::Dialogs, "/srv/fw", -1, false, "", true, false},
        {{"--list", "--json"}, CommandMode::List, "", -1, false, "", false, true},
        {{"--json", "--dry-run", "--drive", "0", "pkg"}, CommandMode::DryRun, "pkg", 0, false, "", false, true},
        {{"--update", "--drive", "1", "--yes", "--json"}, CommandMode::Update, "", 1, true, "", false, true},
        {{"--describe-drive", "2", "pkg"}, CommandMode::DescribeDrive, "pkg", 2, false, ""},
        {{"pkg", "--describe-drive=0"}, CommandMode::DescribeDrive, "pkg", 0, false, ""},
        {{"--history"}, CommandMode::History, "", -1, false, ""},
        {{"--json", "--history"}, CommandMode::History, "", -1, false, "", false, true},
        // Mistakes.
        {{"--choose-package", "--list"}, CommandMode::List, "", -1, false, "goes with the window"},
        {{"--update", "--drive", "0", "--choose-package"}, CommandMode::Update, "", 0, false,
         "goes with the window"},
        {{"--help", "--choose-package"}, CommandMode::Help, "", -1, false, "goes with the window"},
        {{"--choose-package", "a", "b"}, CommandMode::Dialogs, "a", -1, false, "only one package folder"},
        {{"--list", "--update"}, CommandMode::List, "", -1, false, "only one of"},
        {{"--update"}, CommandMode::Update, "", -1, false, "--drive N"},
        {{"--update", "--drive"}, CommandMode::Update, "", -1, false, "number of a drive"},
        {{"--update", "--drive", "x1"}, CommandMode::Update, "", -1, false, "\"x1\""},
        {{"--update", "--drive", "-1"}, CommandMode::Update, "", -1, false, "\"-1\""},
        {{"--update", "--drive", "1000"}, CommandMode::Update, "", -1, false, "\"1000\""},
        {{"--update", "--drive="}, CommandMode::Update, "", -1, false, "number of a drive"},
        {{"--list", "--drive", "0"}, CommandMode::List, "", 0, false, "goes with"},
        {{"--list", "--yes"}, CommandMode::List, "", -1, true, "goes with"},
        {{"--yes"}, CommandMode::Dialogs, "", -1, true, "goes with"},
        {{"--json"}, CommandMode::Dialogs, "", -1, false, "--json goes with"},
        {{"--json", "pkg"}, CommandMode::Dialogs, "pkg", -1, false, "--json goes with"},
        {{"--version", "--json"}, CommandMode::Version, "", -1, false, "--json goes with"},
        {{"--help", "--json"}, CommandMode::Help, "", -1, false, "--json goes with"},
        {{"--describe-drive"}, CommandMode::DescribeDrive, "", -1, false, "--describe-drive needs the number"},
        {{"--describe-drive", "x"}, CommandMode::DescribeDrive, "", -1, false, "\"x\""},
        {{"--describe-drive=-1"}, CommandMode::DescribeDrive, "", -1, false, "\"-1\""},
        {{"--describe-drive", "0", "--drive", "1"}, CommandMode::DescribeDrive, "", 1, false, "--drive goes with"},
        {{"--describe-drive", "0", "--yes"}, CommandMode::DescribeDrive, "", 0, true, "--yes goes with"},
        {{"--describe-drive", "0", "--list"}, CommandMode::DescribeDrive, "", 0, false, "only one of"},
        {{"a", "b"}, CommandMode::Dialogs, "a", -1, false, "only one package folder"},
        {{"--lsit"}, CommandMode::Dialogs, "", -1, false, "unknown option --lsit"},
        {{""}, CommandMode::Dialogs, "", -1, false, "empty"},
        {{"--history", "--list"}, CommandMode::History, "", -1, false, "only one of"},
        {{"--history", "pkg"}, CommandMode::History, "pkg", -1, false, "no package folder"},
        {{"--history", "--drive", "0"}, CommandMode::History, "", 0, false, "goes with"},
        {{"--history", "--yes"}, CommandMode::History, "", -1, true, "goes with"},
    };
    // clang-format on
    for (const ParseCase& c : cases) {
        // Joins the arguments with a space after each, so a failing row is named by its command
        // line. A row whose argument is an empty string shows as a lone space.
        std::string trace;
        for (const char* argument : c.arguments) trace += std::string(argument) + " ";
        SCOPED_TRACE(trace);
        const CommandLine line = Parse(c.arguments);
        // No error is allowed here. Then every parsed field must equal the row's, including the
        // two flags that default to false.
        if (c.error.empty()) {
            EXPECT_EQ(line.Error, "");
            EXPECT_EQ(line.Mode, c.mode);
            EXPECT_EQ(line.PackageFolder, c.folder);
            EXPECT_EQ(line.Drive, c.drive);
            EXPECT_EQ(line.Yes, c.yes);
            EXPECT_EQ(line.ChoosePackage, c.choose);
            EXPECT_EQ(line.Json, c.json);
        } else {
            // Only a part of the message is required, so the wording around it may change. The
            // full error is printed when the part is missing.
            EXPECT_NE(line.Error.find(c.error), std::string::npos) << line.Error;
        }
    }
}

// --log FILE goes with the commands that write a support log: the update, the dry run and
// the window.
TEST(CommandLine, ReadsTheSupportLogsFile) {
    // Covers only the log file's name and its errors. Mode, drive and the other fields are checked
    // by the table above.
    struct LogCase {
        std::vector<const char*> arguments;
        std::string logFile;
        std::string error;  // a word the error must contain; empty: no error
    };
    // clang-format off
    const LogCase cases[] = {
        {{"--update", "--drive", "0", "--log", "run.log", "pkg"}, "run.log", ""},
        {{"--dry-run", "--drive", "0", "--log=/tmp/dry.log"}, "/tmp/dry.log", ""},
        {{"--log", "run.log", "pkg"}, "run.log", ""},
        {{"--update", "--drive", "0"}, "", ""},
        // The file's name is the next argument, even one that looks like an option.
        {{"--update", "--drive", "0", "--log", "--yes"}, "--yes", ""},
        {{"--update", "--drive", "0", "--log"}, "", "--log needs the name of a file"},
        {{"--update", "--drive", "0", "--log="}, "", "--log needs the name of a file"},
        {{"--list", "--log", "run.log"}, "", "--log goes with"},
        {{"--help", "--log", "run.log"}, "", "--log goes with"},
    };
    // clang-format on
    for (const LogCase& c : cases) {
        // The same trace as the table above, so a failing case shows its own arguments.
        std::string trace;
        for (const char* argument : c.arguments) trace += std::string(argument) + " ";
        SCOPED_TRACE(trace);
        const CommandLine line = Parse(c.arguments);
        if (c.error.empty()) {
            EXPECT_EQ(line.Error, "");
            // When no --log is given, as in the plain update row, the file's name must stay empty.
            EXPECT_EQ(line.LogFile, c.logFile);
        } else {
            EXPECT_NE(line.Error.find(c.error), std::string::npos) << line.Error;
        }
    }
}

// Checks how package file names are resolved. A relative name is joined to the folder, and an
// absolute name is opened as it stands. The folder is given both with and without a trailing
// slash, and both forms must open the same paths.
TEST(PackageFolderFiles, RelativeNamesResolveInTheFolder) {
    platform::substitute::MemoryFiles memory;
    memory.Add("/srv/fw/zorvfirm.ini", "x");
    memory.Add("/srv/fw/sub/FW.BIN", "y");
    memory.Add("/abs/FW.BIN", "z");
    // A file of the same name in the current directory. An unresolved lookup of "zorvfirm.ini"
    // would find this file and succeed, so only the list of requested paths at the end can tell
    // that the folder was used.
    memory.Add("zorvfirm.ini", "in the current directory");
    for (const char* folder : {"/srv/fw", "/srv/fw/"}) {
        SCOPED_TRACE(folder);
        PackageFolderFiles files(memory, folder);
        EXPECT_NE(files.OpenText("zorvfirm.ini"), nullptr);
        EXPECT_NE(files.OpenInput("sub/FW.BIN"), nullptr);
        EXPECT_NE(files.OpenInput("/abs/FW.BIN"), nullptr);
        // A name with no file behind it still gives a null result, and its resolved path still
        // shows up in the requests.
        EXPECT_EQ(files.OpenText("FWUPD.INI"), nullptr);
        // An empty name never becomes the folder itself.
        EXPECT_EQ(files.Resolve(""), "");
    }
    // Four requests for each folder spelling, in call order and the same for both. This shows the
    // trailing slash adds no second separator, e.g. "/srv/fw/" with "sub/FW.BIN" gives
    // "/srv/fw/sub/FW.BIN". No request is for the bare "zorvfirm.ini".
    EXPECT_EQ(memory.OpenRequests(),
              (std::vector<std::string>{"/srv/fw/zorvfirm.ini", "/srv/fw/sub/FW.BIN", "/abs/FW.BIN",
                                        "/srv/fw/FWUPD.INI", "/srv/fw/zorvfirm.ini",
                                        "/srv/fw/sub/FW.BIN", "/abs/FW.BIN", "/srv/fw/FWUPD.INI"}));
}

}  // namespace
