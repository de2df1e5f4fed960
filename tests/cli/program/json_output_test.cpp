// The real zvfirm with --json against simulated drives: standard output is one JSON
// document and nothing else, its fields say what the text output says, and the README's
// examples have the shape of the real documents.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include "tests/support/child_program.h"
#include "tests/support/temp_folder.h"
#include "tests/support/whole_file.h"

using json = nlohmann::json;
using test_support::ReadWhole;
using test_support::WriteWhole;

namespace fs = std::filesystem;

namespace {

// The drive that the demo package is meant for. SetUp writes it to drives.sim, and Start hands
// that file to the program through ZVFIRM_SIMULATE.
const char* const kDemoDrive =
    "[drive]\nvendor = ZORVANT\nproduct = \"DVDR   ZV-314K\"\n"
    "revision = 1.00\nmedium = loaded\nboard_version = 2\n"
    "image_size = 262144\nflash_ms = 0\n";
// A drive whose product differs from the demo package's, used where no drive is expected to match.
const char* const kOtherDrive =
    "[drive]\nvendor = ZORVANT\nproduct = \"CD-RW   OTHER\"\nrevision = 2.10\n";

// The fields of a ChildOutcome copied out: exit code, whether a signal ended the child, and both
// output streams. exitCode keeps -1 unless the child reports one.
struct ProgramRun {
    int exitCode = -1;
    bool signalled = false;
    std::string out;
    std::string err;
};

// Standard output parsed as one whole document; null, with a failure, when it is not one
// (a line of text before or after the document makes it fail too).
json Document(const ProgramRun& run) {
    // The third argument turns off exceptions, so a parse error yields a discarded value instead
    // of throwing. Because the parse takes the whole string, any text outside the document also
    // makes it discarded.
    json document = json::parse(run.out, nullptr, false);
    if (document.is_discarded()) {
        ADD_FAILURE() << "standard output is not one JSON document:\n" << run.out;
        // Callers treat a null result as "already failed" and skip the checks that need the
        // document.
        return nullptr;
    }
    return document;
}

class JsonOutput : public ::testing::Test {
public:
    // The state folder is created here because Start points XDG_STATE_HOME at it; the package gets
    // its own subfolder.
    void SetUp() override {
        ASSERT_FALSE(temp_.Path().empty());
        folder_ = temp_.Path();
        package_ = folder_ / "package";
        fs::create_directories(package_);
        fs::create_directories(folder_ / "state");
        // The demo package (its notice included: --yes accepts it), without the flash wait.
        WriteWhole(package_ / "zorvfirm.ini",
                   ReadWhole(fs::path(ZV_SOURCE_DIR) / "examples/demo/zorvfirm.ini") +
                       "UPDATE WAIT TIME=0\r\n");
        // The command line joins the ZV_MAKE_IMAGE macro with the image's path. A non-zero exit
        // stops SetUp before any test runs without its image.
        const std::string make =
            std::string(ZV_MAKE_IMAGE) + " " + (package_ / "ZV314K.BIN").string();
        ASSERT_EQ(std::system(make.c_str()), 0);
        // Each test starts with only the demo drive; Drives can overwrite this before a Start.
        Drives(kDemoDrive);
    }

    // Overwrites drives.sim, so each later Start sees only the last description written.
    void Drives(const std::string& description) { WriteWhole(folder_ / "drives.sim", description); }
    // Appends to the end of the ini, so the lines land in whichever section the file ends with.
    void AddOptions(const std::string& lines) {
        WriteWhole(package_ / "zorvfirm.ini", ReadWhole(package_ / "zorvfirm.ini") + lines);
    }

    // zvfirm with `arguments` ("PKG" stands for the package folder), no system bus and its
    // records in the test's own folder.
    ProgramRun Start(const std::vector<std::string>& arguments,
                     const std::string& locale = "LANG=C") {
        test_support::ChildProgram program;
        program.path = ZVFIRM_BINARY;
        for (const std::string& argument : arguments)
            program.arguments.push_back(argument == "PKG" ? package_.string() : argument);
        // The child gets only these six variables. `locale` chooses the language, as the Japanese
        // cases show. The bus address names a path inside the test folder, and HOME and
        // XDG_STATE_HOME keep the program's records there too.
        program.environment = {
            "PATH=/usr/bin:/bin",
            locale,
            "ZVFIRM_SIMULATE=" + (folder_ / "drives.sim").string(),
            "DBUS_SYSTEM_BUS_ADDRESS=unix:path=" + (folder_ / "no-system-bus").string(),
            "XDG_STATE_HOME=" + (folder_ / "state").string(),
            "HOME=" + folder_.string()};
        // The child runs in the test folder, and RunChild keeps its output files there as well.
        program.folder = folder_;
        program.outputs = folder_;
        const test_support::ChildOutcome ended = test_support::RunChild(program);
        ProgramRun run;
        run.exitCode = ended.exitCode;
        run.signalled = ended.signalled;
        run.out = ended.out;
        run.err = ended.err;
        return run;
    }

    // The "sha256 <hex>  <name>" lines of the text output, as name -> hash.
    std::map<std::string, std::string> TextHashes(const std::string& out) {
        std::map<std::string, std::string> hashes;
        std::istringstream lines(out);
        std::string line;
        while (std::getline(lines, line))
            if (line.rfind("sha256 ", 0) == 0) hashes[line.substr(7 + 64 + 2)] = line.substr(7, 64);
        return hashes;
    }

    test_support::TempFolder temp_{"zvfirm-json"};
    fs::path folder_;
    fs::path package_;
};

// `command` is the value expected in the document's "command" field, and `check` runs on the
// parsed document after the checks every case shares.
struct ModeCase {
    const char* name;
    std::vector<std::string> arguments;
    std::string drives;   // the simulated drives
    std::string options;  // more lines of the package's [OPTION] section
    const char* locale;
    int exitCode;  // the same as without --json
    const char* command;
    std::function<void(const json&)> check;
};

// The drive of the demo package as the list shows it.
void ExpectDemoDrive(const json& drive, unsigned index) {
    EXPECT_EQ(drive.at("index"), index);
    EXPECT_EQ(drive.at("display"), "D:\\ [ZORVANT DVDR   ZV-314K   1.00]");
    EXPECT_EQ(drive.at("vendor"), "ZORVANT");
    EXPECT_EQ(drive.at("product"), "DVDR   ZV-314K");
    EXPECT_EQ(drive.at("revision"), "1.00");
    EXPECT_EQ(drive.at("transport"), "pass-through");
    EXPECT_EQ(drive.at("connection"), "simulated");
    EXPECT_EQ(drive.at("nodes"), json({{"block", ""}, {"generic", ""}}));
}

TEST_F(JsonOutput, EachModePrintsOneDocumentWithWhatTheTextSays) {
    // Two drives on one bus; only the first matches the package.
    const std::string both = std::string(kDemoDrive) + kOtherDrive;
    std::string later = kDemoDrive;
    // "revision = 1.00" is 15 characters. Replacing it makes the drive report 1.06, later than the
    // package's 1.02 checked in the update case.
    later.replace(later.find("revision = 1.00"), 15, "revision = 1.06");
    // The demo drive plus a fault line in the simulator's description format, so the update fails
    // partway.
    const std::string failingChunk = std::string(kDemoDrive) + "fault = chunk 2 : sense 09/88/00\n";
    // clang-format off
    const ModeCase cases[] = {
        {"list", {"--list", "--json", "PKG"}, kDemoDrive, "", "LANG=C", 0, "list",
         [](const json& d) {
             // An ASSERT inside this lambda leaves only the lambda, so the loop below goes on to
             // the next case.
             ASSERT_EQ(d.at("drives").size(), 1u);
             ExpectDemoDrive(d["drives"][0], 0);
             // A successful listing still carries the "error" key, as an empty string.
             EXPECT_EQ(d.at("error"), "");
         }},
        {"list through the ASPI manager", {"--list", "--json", "PKG"}, kDemoDrive,
         "USE SCSIPASSTHROUGHINTERFACE ON WINNT=NO\r\n", "LANG=C", 0, "list",
         [](const json& d) {
             ASSERT_EQ(d.at("drives").size(), 1u);
             const json& drive = d["drives"][0];
             // With the pass-through interface turned off by the case's option, the display takes
             // another form, and transport and connection change with it.
             EXPECT_EQ(drive.at("display"), "(0,0) ZORVANT DVDR   ZV-314K   1.00");
             EXPECT_EQ(drive.at("vendor"), "ZORVANT");
             EXPECT_EQ(drive.at("product"), "DVDR   ZV-314K");
             EXPECT_EQ(drive.at("transport"), "aspi");
             EXPECT_EQ(drive.at("connection"), "unknown");
             EXPECT_EQ(drive.at("nodes"), json({{"block", ""}, {"generic", ""}}));
         }},
        {"list one of two drives", {"--json", "PKG", "--list"}, both, "", "LANG=C", 0, "list",
         [](const json& d) {
             // Two simulated drives, but the list holds only the one matching the package's
             // identity.
             ASSERT_EQ(d.at("drives").size(), 1u);
             EXPECT_EQ(d["drives"][0].at("product"), "DVDR   ZV-314K");
         }},
        {"list without a matching drive", {"--list", "--json", "PKG"}, kOtherDrive, "", "LANG=C", 1, "list",
         [](const json& d) {
             // rfind with position 0 tests for a prefix: the error must start with "No drive
             // found.".
             EXPECT_EQ(d.at("drives"), json::array());
             EXPECT_EQ(d.at("error").get<std::string>().rfind("No drive found.", 0), 0u) << d;
         }},
        {"list, Japanese", {"--list", "--json", "PKG"}, kOtherDrive, "", "LANG=ja_JP.UTF-8", 1, "list",
         [](const json& d) {
             // The same failure under a Japanese locale: the error must start with the Japanese
             // text.
             EXPECT_EQ(d.at("error").get<std::string>().rfind("ドライブが見つかりません。", 0), 0u) << d;
         }},
        {"list of a folder without a package", {"--list", "--json", "EMPTY"}, kDemoDrive, "", "LANG=C", 1,
         "list",
         [](const json& d) {
             // "EMPTY" becomes an empty folder in the loop below, so no package is read and
             // "package" is null.
             EXPECT_EQ(d.at("package"), nullptr);
             EXPECT_EQ(d.at("error"), "INI file not found. (Code 1)");
         }},
        {"dry run", {"--dry-run", "--drive", "0", "--json", "PKG"}, kDemoDrive, "", "LANG=C", 0, "dry-run",
         [](const json& d) {
             ExpectDemoDrive(d.at("drive"), 0);
             EXPECT_EQ(d.at("outcome"), "would-complete");
             EXPECT_EQ(d.at("text"), "the update would run to its end with this plan.");
             std::map<std::string, int> kinds;
             for (const json& step : d.at("steps")) ++kinds[step.at("kind").get<std::string>()];
             EXPECT_GT(kinds["sent"], 0);
             EXPECT_GT(kinds["not-sent"], 0);
             // operator[] above already created "sent" and "not-sent", so any kind other than
             // those and "wait" raises the count. For example, the kinds sent, not-sent and wait
             // give 3 = 2 + 1, and an extra unknown kind would make it 4.
             EXPECT_EQ(kinds.size(), 2u + (kinds.count("wait") != 0));
         }},
        {"dry run refused: a later version, no one to answer", {"--dry-run", "--drive", "0", "--json", "PKG"},
         later, "", "LANG=C", 1, "dry-run",
         [](const json& d) {
             // The refusal comes before anything that changes the drive, so every planned step is
             // a read.
             EXPECT_EQ(d.at("outcome"), "not-started");
             // The checks' reads are planned; nothing that changes the drive.
             for (const json& step : d.at("steps")) EXPECT_EQ(step.at("kind"), "sent") << step;
             EXPECT_NE(d.at("text").get<std::string>().find("later version"), std::string::npos) << d;
         }},
        {"update", {"--update", "--drive", "0", "--yes", "--json", "PKG"}, kDemoDrive, "", "LANG=C", 0,
         "update",
         [](const json& d) {
             // The drive before the update.
             ExpectDemoDrive(d.at("drive"), 0);
             // The demo package's version as read from its ini.
             EXPECT_EQ(d.at("package").at("version"), "1.02");
             EXPECT_EQ(d.at("outcome"), "completed");
             EXPECT_EQ(d.at("text"), "Firmware update is completed.");
         }},
        {"update with the restart note", {"--update", "--drive", "0", "--yes", "--json", "PKG"}, kDemoDrive,
         "USE RESTART=YES\r\n", "LANG=C", 0, "update",
         [](const json& d) {
             // The restart note follows the completion text after one newline. The loop removes
             // the demo ini's own "USE RESTART=NO" so that the appended YES takes effect.
             EXPECT_EQ(d.at("text"),
                       "Firmware update is completed.\nRestart the computer to use the new firmware.");
         }},
        {"update, Japanese", {"--update", "--drive", "0", "--yes", "--json", "PKG"}, kDemoDrive, "",
         "LANG=ja_JP.UTF-8", 0, "update",
         [](const json& d) { EXPECT_EQ(d.at("text"), "ファームウェア更新に成功しました。"); }},
        {"update that fails", {"--update", "--drive", "0", "--yes", "--json", "PKG"}, failingChunk, "",
         "LANG=C", 1, "update",
         [](const json& d) {
             // The text must start with the failure line followed by a blank line, with the
             // details after it.
             EXPECT_EQ(d.at("outcome"), "failed");
             EXPECT_EQ(d.at("text").get<std::string>().rfind("Firmware update is failed.\n\n", 0), 0u) << d;
         }},
        {"update answered No", {"--update", "--drive", "0", "--json", "PKG"}, kDemoDrive, "", "LANG=C", 1,
         "update",
         [](const json& d) {
             // Without --yes the update does not start, and the program exits with 1.
             EXPECT_EQ(d.at("outcome"), "not-started");
             // The notice is what nobody answered.
             EXPECT_NE(d.at("text").get<std::string>().find("Do you continue it ?"), std::string::npos) << d;
         }},
        {"update of a drive that is not listed", {"--update", "--drive", "1", "--yes", "--json", "PKG"},
         kDemoDrive, "", "LANG=C", 2, "update",
         [](const json& d) {
             // Only drive 0 exists, so drive 1 gives exit code 2, a null drive and a text pointing
             // to --list.
             EXPECT_EQ(d.at("drive"), nullptr);
             EXPECT_EQ(d.at("outcome"), "not-started");
             EXPECT_EQ(d.at("text"), "there is no drive 1; zvfirm --list shows the drives.");
         }},
    };
    // clang-format on
    fs::create_directory(folder_ / "empty");
    // The ini is read once so each case starts from the same text and options from earlier cases
    // do not pile up.
    const std::string ini = ReadWhole(package_ / "zorvfirm.ini");
    for (const ModeCase& c : cases) {
        SCOPED_TRACE(c.name);
        Drives(c.drives);
        std::string text = ini;
        if (c.options.find("USE RESTART=YES") != std::string::npos)
            text.erase(text.find("USE RESTART=NO"), 14);
        // The case's options are appended at the end of the ini, so they go into its last section.
        WriteWhole(package_ / "zorvfirm.ini", text + c.options);
        std::vector<std::string> arguments;
        for (const std::string& argument : c.arguments)
            arguments.push_back(argument == "EMPTY" ? (folder_ / "empty").string() : argument);
        const ProgramRun run = Start(arguments, c.locale);
        EXPECT_FALSE(run.signalled);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
        const json document = Document(run);
        // Document has already recorded the failure; the field checks need a document.
        if (document.is_null()) continue;
        // EXPECT_EQ with 1 would also accept 1.0, so the next line checks that the number is
        // stored as an integer.
        EXPECT_EQ(document.at("format"), 1);
        EXPECT_TRUE(document.at("format").is_number_integer());
        EXPECT_EQ(document.at("command"), c.command);
        c.check(document);
    }
}

// The progress and the questions stay where they were: on standard error.
TEST_F(JsonOutput, ProgressAndQuestionsStayOnStandardError) {
    // The default drive and locale; this one run is checked on both streams.
    const ProgramRun run = Start({"--update", "--drive", "0", "--yes", "--json", "PKG"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // The answer given by --yes is echoed after the question, on standard error.
    EXPECT_NE(run.err.find("Do you continue it ?\n[y/n] y (--yes)\n"), std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("100% Wait... (Running Firmware upgrade procedure)\n"),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("Information - Upgrade Program\nFirmware update is completed.\n"),
              std::string::npos)
        << run.err;
    // Called only for the failure it records when progress or questions leak into standard output.
    Document(run);
}

// The package's hashes and the plan are the same as the text output's, line for line.
TEST_F(JsonOutput, HashesAndPlanAreThoseOfTheTextOutput) {
    const ProgramRun textList = Start({"--list", "PKG"});
    const ProgramRun jsonList = Start({"--list", "--json", "PKG"});
    const std::map<std::string, std::string> hashes = TextHashes(textList.out);
    // Two files: the ini and the image built in SetUp.
    ASSERT_EQ(hashes.size(), 2u) << textList.out;
    const json list = Document(jsonList);
    ASSERT_FALSE(list.is_null());
    const json& package = list.at("package");
    // The folder is compared in its lexically normal form.
    EXPECT_EQ(package.at("folder"), package_.lexically_normal().string());
    ASSERT_EQ(package.at("files").size(), 2u);
    // The order is fixed: the ini first, then the image.
    EXPECT_EQ(package["files"][0].at("name"), "zorvfirm.ini");
    EXPECT_EQ(package["files"][1].at("name"), "ZV314K.BIN");
    for (const json& file : package["files"])
        EXPECT_EQ(file.at("sha256"), hashes.at(file.at("name").get<std::string>()));

    const ProgramRun textPlan = Start({"--dry-run", "--drive", "0", "PKG"});
    const ProgramRun jsonPlan = Start({"--dry-run", "--drive", "0", "--json", "PKG"});
    // The same three prefixes that mark plan steps in the text output; other lines are ignored.
    std::vector<std::string> lines;
    std::istringstream in(textPlan.out);
    for (std::string line; std::getline(in, line);)
        if (line.rfind("sent ", 0) == 0 || line.rfind("not sent ", 0) == 0 ||
            line.rfind("wait ", 0) == 0)
            lines.push_back(line);
    const json plan = Document(jsonPlan);
    ASSERT_FALSE(plan.is_null());
    std::vector<std::string> steps;
    for (const json& step : plan.at("steps")) {
        steps.push_back(step.at("text"));
        const std::string text = step["text"];
        const std::string cdb = step.at("cdb");
        if (step.at("kind") == "wait") {
            EXPECT_EQ(cdb, "");
            // A wait step carries no command block, and its text is rebuilt from wait_ms: 500
            // gives "wait       500 ms".
            EXPECT_EQ(text,
                      "wait       " + std::to_string(step.at("wait_ms").get<unsigned>()) + " ms");
        } else {
            // The command block is the one in brackets on the line.
            EXPECT_EQ(text.substr(text.rfind('[')), "[" + cdb + "]");
        }
    }
    EXPECT_FALSE(lines.empty()) << textPlan.out;
    // The JSON steps' texts must equal the text plan's lines in count and order.
    EXPECT_EQ(steps, lines);
    // The drive's hashes are the list's.
    EXPECT_EQ(plan.at("package"), package);
}

// A drive's answer is never made into terminal commands, nor into a document that does
// not parse: control characters are escaped by JSON, and bytes that are not UTF-8 become
// U+FFFD.
TEST_F(JsonOutput, ADrivesOddBytesStillMakeADocument) {
    // The revision holds an escape sequence, which the simulator returns as the drive's answer.
    Drives(
        "[drive]\nvendor = ZORVANT\nproduct = \"DVDR   ZV-314K\"\n"
        "revision = \"\x1b[2J\"\nmedium = loaded\n");
    const ProgramRun run = Start({"--list", "--json", "PKG"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // No raw escape byte may reach standard output; the JSON escaping carries it instead.
    EXPECT_EQ(run.out.find('\x1b'), std::string::npos) << run.out;
    const json document = Document(run);
    ASSERT_FALSE(document.is_null());
    // Parsing restores the escaped character, so the value read back equals the drive's bytes.
    EXPECT_EQ(document["drives"][0].at("revision"), "\x1b[2J");

    Drives(
        "[drive]\nvendor = ZORVANT\nproduct = \"DVDR   ZV-314K\"\n"
        "revision = \"1.\xff\xfe\"\nmedium = loaded\n");
    const ProgramRun invalid = Start({"--list", "--json", "PKG"});
    EXPECT_FALSE(invalid.signalled) << "an exception of the JSON library ended the program";
    EXPECT_EQ(invalid.exitCode, 0) << invalid.err;
    const json replaced = Document(invalid);
    ASSERT_FALSE(replaced.is_null());
    // Each invalid byte becomes U+FFFD, encoded in UTF-8 as EF BF BD, so "1." is followed by two
    // of them.
    EXPECT_EQ(replaced["drives"][0].at("revision"), "1.\xEF\xBF\xBD\xEF\xBF\xBD");
}

// The README's example of each document: every key has the type the real document gives
// it, and the real document has no key the example leaves out. An array's elements all
// have the shape of the example's first.
void ExpectSameShape(const json& example, const json& real, const std::string& where) {
    // The library keeps signed and unsigned integers as different types. A non-negative number in
    // the README parses as unsigned, while the program may print a signed one, so any two integers
    // count as the same type.
    const bool integers = example.is_number_integer() && real.is_number_integer();
    if (!integers && example.type() != real.type()) {
        ADD_FAILURE() << where << ": " << real.type_name() << " where the example has "
                      << example.type_name();
        // After a type mismatch the nested contents are not compared.
        return;
    }
    if (example.is_object()) {
        // Keys are checked in both directions. Each failure names its path, for example
        // "$.drive.vendor".
        for (auto [key, value] : example.items()) {
            if (!real.contains(key)) {
                ADD_FAILURE() << where << "." << key << ": in the README, not in the output";
                continue;
            }
            ExpectSameShape(value, real[key], where + "." + key);
        }
        for (auto [key, value] : real.items())
            if (!example.contains(key))
                ADD_FAILURE() << where << "." << key << ": in the output, not in the README";
    } else if (example.is_array() && !example.empty()) {
        // An example with elements needs a real array with elements too; an empty example array
        // checks no elements.
        if (real.empty())
            ADD_FAILURE() << where << ": the README's example has elements, the output none";
        // The README's own elements must agree with its first, so an inconsistent example fails
        // even when the output matches.
        for (size_t i = 0; i < example.size(); ++i)
            ExpectSameShape(example[0], example[i], where + "[" + std::to_string(i) + "] (README)");
        for (size_t i = 0; i < real.size(); ++i)
            ExpectSameShape(example[0], real[i], where + "[" + std::to_string(i) + "]");
    }
}

// The indented block that follows the README's line `marker`.
json ReadmeExample(const std::string& marker) {
    // Reads lines until the one equal to `marker`.
    std::istringstream readme(ReadWhole(fs::path(ZV_SOURCE_DIR) / "README.md"));
    std::string line;
    while (std::getline(readme, line) && line != marker) {
    }
    // The stream fails only when the file ended without the marker.
    if (!readme) {
        ADD_FAILURE() << "no line \"" << marker << "\" in README.md";
        return nullptr;
    }
    std::string block;
    while (std::getline(readme, line)) {
        // Blank lines before the block are skipped. A blank line once the block has started, or
        // any line without four leading spaces, ends it. Each kept line loses its four-space
        // indent.
        if (line.rfind("    ", 0) == 0)
            block += line.substr(4) + "\n";
        else if (!line.empty() || !block.empty())
            break;
    }
    json example = json::parse(block, nullptr, false);
    if (example.is_discarded()) ADD_FAILURE() << "the README's example does not parse:\n" << block;
    // A block that does not parse gives null, which the caller skips after this failure.
    return example.is_discarded() ? json(nullptr) : example;
}

// A shape the check must reject, so that a broken check cannot pass every README.
TEST(JsonShape, TellsADifferentShapeApart) {
    // One integer, an array of objects and a nested object, so each kind of difference in the
    // cases below has something to break.
    const json example = json::parse(R"({"a": 1, "b": [{"c": "x"}], "d": {"e": true}})");
    struct Case {
        const char* name;
        const char* real;
        bool same;
    };
    // clang-format off
    const Case cases[] = {
        {"the same", R"({"a": 7, "b": [{"c": "y"}, {"c": ""}], "d": {"e": false}})", true},
        {"a key missing", R"({"a": 7, "b": [{"c": "y"}]})", false},
        {"a key more", R"({"a": 7, "b": [{"c": "y"}], "d": {"e": false}, "f": 1})", false},
        {"another type", R"({"a": "7", "b": [{"c": "y"}], "d": {"e": false}})", false},
        {"an element of another shape", R"({"a": 7, "b": [{"c": "y"}, {"c": 1}], "d": {"e": false}})", false},
        {"no elements", R"({"a": 7, "b": [], "d": {"e": false}})", false},
        {"a nested key missing", R"({"a": 7, "b": [{"c": "y"}], "d": {}})", false},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ::testing::TestPartResultArray failures;
        {
            ::testing::ScopedFakeTestPartResultReporter reporter(
                ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD,
                &failures);
            // The fake reporter intercepts the failures that ExpectSameShape records, so they do
            // not fail this test; they go into `failures` instead.
            ExpectSameShape(example, json::parse(c.real), "$");
        }
        // A case passes only when zero failures matches its `same` flag, so the check must both
        // accept the same shape and reject each different one.
        EXPECT_EQ(failures.size() == 0, c.same);
    }
}

TEST_F(JsonOutput, TheReadmesExamplesHaveTheShapeOfTheRealDocuments) {
    struct Example {
        const char* marker;  // the README's line before the example
        std::vector<std::string> arguments;
    };
    const Example examples[] = {
        {"Example of `zvfirm --list --json`:", {"--list", "--json", "PKG"}},
        {"Example of `zvfirm --dry-run --drive 0 --json`:",
         {"--dry-run", "--drive", "0", "--json", "PKG"}},
        {"Example of `zvfirm --update --drive 0 --yes --json`:",
         {"--update", "--drive", "0", "--yes", "--json", "PKG"}},
    };
    for (const Example& e : examples) {
        SCOPED_TRACE(e.marker);
        const json example = ReadmeExample(e.marker);
        if (example.is_null()) continue;
        const ProgramRun run = Start(e.arguments);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        const json real = Document(run);
        if (real.is_null()) continue;
        // Shape compares types only, so "format" and "command" are compared by value as well.
        EXPECT_EQ(example.at("format"), real.at("format"));
        EXPECT_EQ(example.at("command"), real.at("command"));
        // The real document must have the README's keys and types, with "$" as the root of each
        // reported path.
        ExpectSameShape(example, real, "$");
    }
}

}  // namespace
