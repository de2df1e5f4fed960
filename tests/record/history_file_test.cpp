// The update history file: records come back as they were appended, a line that is no record
// is skipped (never the records around it), and a history that cannot be written says why
// without touching anything it must not.
#include "record/history_file.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "record/record_folder.h"
#include "tests/support/temp_folder.h"
#include "tests/support/whole_file.h"

namespace {

using test_support::ReadWhole;
using test_support::WriteWhole;

// A completed update with every field set. The second package file has an empty hash, which
// HistoryLine writes as null. LogPath is left unset and is written as "log":null.
HistoryRecord Completed() {
    HistoryRecord record;
    record.Time = "2026-12-13T01:22:17Z";
    record.ZvfirmVersion = "0.1.0";
    record.PackageFolder = "/home/ann/ZV-314K 1.02";
    record.PackageFiles = {{"zorvfirm.ini", std::string(64, 'a')}, {"ZV314K.BIN", ""}};
    record.Vendor = "ZORVANT";
    record.Product = "DVDR   ZV-314K";
    record.RevisionBefore = "1.00";
    record.Node = "/dev/sg1";
    record.Transport = kTransportPassThrough;
    record.PackageVersion = "1.02";
    record.Completed = true;
    record.OutcomeText = "Firmware update is completed.";
    record.RevisionReadBack = "1.02";
    return record;
}

// Built from Completed and changed where it matters: not completed, a multi-line non-ASCII
// outcome, no read-back revision, the ASPI transport and a log path. Between them the two records
// carry each optional field both present and absent.
HistoryRecord Failed() {
    HistoryRecord record = Completed();
    record.Completed = false;
    record.OutcomeText = "ファームウェア更新に失敗しました。\n\nTarget_Status: Check Condition";
    record.RevisionReadBack.reset();
    record.Node = "ASPI (1,0)";
    record.Transport = kTransportAspi;
    record.LogPath = "/home/ann/.local/state/zvfirm/2026-12-13T01-22-17.log";
    return record;
}

// Points the global RecordFolder at a folder two levels inside a fresh temporary folder, not yet
// created, and restores the previous value after each test.
class HistoryFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // An empty temporary path would turn RecordFolder into the relative "state/zvfirm", so the
        // test would write into the working directory.
        ASSERT_FALSE(temp_.Path().empty());
        saved_ = RecordFolder;
        RecordFolder = (temp_.Path() / "state" / "zvfirm").string();
    }
    void TearDown() override { RecordFolder = saved_; }
    // The tests read, write and stat the history file directly at this name inside RecordFolder.
    std::string HistoryPath() const { return RecordFolder + "/history.jsonl"; }

    test_support::TempFolder temp_{"zvfirm-history"};
    std::string saved_;
};

TEST_F(HistoryFileTest, RecordsComeBackAsTheyWereAppendedOneLineEach) {
    std::string error;
    // Two appends in a row: the second must add a line, not replace the first.
    ASSERT_TRUE(AppendHistoryRecord(Completed(), &error)) << error;
    ASSERT_TRUE(AppendHistoryRecord(Failed(), &error)) << error;

    HistoryContents history;
    ASSERT_TRUE(ReadHistory(&history, &error)) << error;
    EXPECT_TRUE(history.BadLines.empty());
    ASSERT_EQ(history.Records.size(), 2u);
    // Whole-record equality, so the round trip must keep the empty hash and the unset
    // RevisionReadBack as they were.
    EXPECT_EQ(history.Records[0], Completed());
    EXPECT_EQ(history.Records[1], Failed());

    // One line per record, the multi-line outcome text included; the file is the user's alone.
    const std::string text = ReadWhole(HistoryPath());
    // Exactly two newlines: the newlines inside Failed's OutcomeText must be escaped, never
    // written raw.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2) << text;
    struct stat file {};
    ASSERT_EQ(stat(HistoryPath().c_str(), &file), 0);
    // The first append creates the file with mode 0600 and the folder with 0700.
    EXPECT_EQ(file.st_mode & 0777, 0600u);
    struct stat folder {};
    ASSERT_EQ(stat(RecordFolder.c_str(), &folder), 0);
    EXPECT_EQ(folder.st_mode & 0777, 0700u);
}

// The names scripts read; a renamed field would break them silently.
TEST_F(HistoryFileTest, TheLineUsesTheDocumentedFieldNames) {
    // Compared as one exact string, so key order is checked as well. The keys come out sorted, the
    // drive's fields are nested under drive_before, Completed becomes "completed", and absent
    // values become null.
    EXPECT_EQ(
        HistoryLine(Completed()),
        "{\"drive_before\":{\"product\":\"DVDR   ZV-314K\",\"revision\":\"1.00\","
        "\"vendor\":\"ZORVANT\"},\"log\":null,\"node\":\"/dev/sg1\",\"outcome\":\"completed\","
        "\"outcome_text\":\"Firmware update is completed.\",\"package_files\":[{\"name\":"
        "\"zorvfirm.ini\",\"sha256\":\"" +
            std::string(64, 'a') +
            "\"},{\"name\":\"ZV314K.BIN\",\"sha256\":null}],\"package_folder\":"
            "\"/home/ann/ZV-314K 1.02\",\"package_version\":\"1.02\","
            "\"revision_read_back\":\"1.02\",\"time\":\"2026-12-13T01:22:17Z\","
            "\"transport\":\"pass-through\",\"zvfirm_version\":\"0.1.0\"}");
}

// A drive may report any bytes; the line stays valid JSON and one line.
TEST_F(HistoryFileTest, BytesThatAreNoUtf8AreReplacedNotRefused) {
    HistoryRecord record = Completed();
    // Six bytes: "DVD", 0xFF, 0x80 and a newline. Each invalid byte comes back as U+FFFD (EF BF
    // BD), giving 3+3+3+1 = 10 bytes. The newline survives as an escape inside the single line.
    record.Product = std::string("DVD\xff\x80\n", 6);
    std::string error;
    ASSERT_TRUE(AppendHistoryRecord(record, &error)) << error;
    HistoryContents history;
    ASSERT_TRUE(ReadHistory(&history, &error)) << error;
    ASSERT_EQ(history.Records.size(), 1u);
    EXPECT_EQ(history.Records[0].Product, "DVD\xEF\xBF\xBD\xEF\xBF\xBD\n");
}

TEST_F(HistoryFileTest, LinesThatAreNoRecordAreSkippedAndTheOthersKept) {
    struct BadLine {
        const char* name;
        std::string line;
    };
    const std::string good = HistoryLine(Completed());
    // clang-format off
    const BadLine kBadLines[] = {
        {"not JSON", "this is no record"},
        {"cut short by a full disk", good.substr(0, good.size() / 2)},
        {"an array", "[1, 2, 3]"},
        {"a string", "\"completed\""},
        {"no time", "{\"outcome\":\"completed\"}"},
        {"no outcome", "{\"time\":\"2026-12-13T01:22:17Z\"}"},
        {"an outcome no update has", "{\"time\":\"t\",\"outcome\":\"maybe\"}"},
        {"a number for the time", "{\"time\":5,\"outcome\":\"completed\"}"},
        {"a number for the read-back revision", "{\"time\":\"t\",\"outcome\":\"completed\",\"revision_read_back\":102}"},
        {"the drive a string", "{\"time\":\"t\",\"outcome\":\"completed\",\"drive_before\":\"ZORVANT\"}"},
        {"a file without a name", "{\"time\":\"t\",\"outcome\":\"completed\",\"package_files\":[{\"sha256\":\"00\"}]}"},
        {"the files an object", "{\"time\":\"t\",\"outcome\":\"completed\",\"package_files\":{}}"},
        {"deeply nested", std::string(100000, '[') + std::string(100000, ']')},
        {"a zero byte", std::string("{\"time\":\"t\",\0\"outcome\":\"completed\"}", 35)},
    };
    // clang-format on
    for (const BadLine& bad : kBadLines) {
        // A failing expectation names the bad line being tried.
        SCOPED_TRACE(bad.name);
        // A blank line is no record either, but says nothing is wrong.
        ASSERT_TRUE(std::filesystem::create_directories(RecordFolder) ||
                    std::filesystem::is_directory(RecordFolder));
        WriteWhole(HistoryPath(), good + "\n" + bad.line + "\n\n" + HistoryLine(Failed()) + "\n");
        HistoryContents history;
        std::string error;
        ASSERT_TRUE(ReadHistory(&history, &error)) << error;
        EXPECT_EQ(history.BadLines, std::vector<int>{2});
        ASSERT_EQ(history.Records.size(), 2u);
        EXPECT_EQ(history.Records[0], Completed());
        EXPECT_EQ(history.Records[1], Failed());
    }
}

// A later version may add fields; this one reads what it knows.
TEST_F(HistoryFileTest, FieldsOfALaterVersionAreIgnored) {
    ASSERT_TRUE(std::filesystem::create_directories(RecordFolder));
    // Only time and outcome are given. "failed" reads back as Completed false, and the unknown
    // array field is passed over without marking the line bad.
    WriteWhole(HistoryPath(), "{\"time\":\"t\",\"outcome\":\"failed\",\"bus_speed\":[1,2]}\n");
    HistoryContents history;
    std::string error;
    ASSERT_TRUE(ReadHistory(&history, &error)) << error;
    ASSERT_EQ(history.Records.size(), 1u);
    EXPECT_EQ(history.Records[0].Time, "t");
    EXPECT_FALSE(history.Records[0].Completed);
    EXPECT_TRUE(history.BadLines.empty());
}

// SetUp leaves the folder absent. Reading then succeeds with nothing, and the folder must still
// not exist afterwards.
TEST_F(HistoryFileTest, NoHistoryYetIsAnEmptyHistoryAndReadingMakesNoFolder) {
    HistoryContents history;
    std::string error;
    EXPECT_TRUE(ReadHistory(&history, &error)) << error;
    EXPECT_TRUE(history.Records.empty());
    EXPECT_FALSE(std::filesystem::exists(RecordFolder));
}

// What stands in the way of the history: each is refused with its reason, nothing is
// written through it, and nothing blocks.
TEST_F(HistoryFileTest, AHistoryThatCannotBeWrittenSaysWhy) {
    // make builds an obstacle at or around the record folder before the append; reason is a
    // substring of the system's error text.
    struct Obstacle {
        const char* name;
        std::function<void(const std::filesystem::path& folder)> make;
        const char* reason;  // found in the error
    };
    const std::filesystem::path elsewhere = temp_.Path() / "elsewhere";
    // clang-format off
    const Obstacle kObstacles[] = {
        {"the state folder is a file", [](const std::filesystem::path& folder) {
             // parent_path() is the "state" folder, written here as a regular file, so zvfirm
             // cannot be made inside it.
             WriteWhole(folder.parent_path(), "not a folder"); }, "Not a directory"},
        {"the history is a link", [&](const std::filesystem::path& folder) {
             std::filesystem::create_directories(folder);
             WriteWhole(elsewhere, "");
             // The append must refuse the link rather than follow it. Elsewhere is checked below
             // to still be empty.
             std::filesystem::create_symlink(elsewhere, folder / "history.jsonl"); },
         "Too many levels of symbolic links"},
        {"the history is a folder", [](const std::filesystem::path& folder) {
             std::filesystem::create_directories(folder / "history.jsonl"); }, "Is a directory"},
        {"the history is a pipe", [](const std::filesystem::path& folder) {
             std::filesystem::create_directories(folder);
             // A failed ASSERT inside the lambda only leaves the lambda; the loop still runs the
             // checks for this obstacle.
             ASSERT_EQ(mkfifo((folder / "history.jsonl").c_str(), 0600), 0); },
         // No reader: the open is refused at once instead of waiting for one.
         "No such device or address"},
    };
    // clang-format on
    for (const Obstacle& obstacle : kObstacles) {
        SCOPED_TRACE(obstacle.name);
        // Each obstacle starts from nothing, since the previous one left its files and links
        // behind.
        std::filesystem::remove_all(temp_.Path() / "state");
        std::filesystem::remove_all(elsewhere);
        obstacle.make(RecordFolder);
        std::string error;
        EXPECT_FALSE(AppendHistoryRecord(Completed(), &error));
        EXPECT_NE(error.find(obstacle.reason), std::string::npos) << error;
        // Elsewhere exists only in the link case, where it must still be empty.
        if (std::filesystem::exists(elsewhere)) {
            EXPECT_EQ(ReadWhole(elsewhere), "");
        }
        HistoryContents history;
        error.clear();
        // Reading past these obstacles may succeed or fail. It never yields records, and a failure
        // must carry a reason.
        if (!ReadHistory(&history, &error)) {
            EXPECT_FALSE(error.empty());
        }
        EXPECT_TRUE(history.Records.empty());
    }
    std::filesystem::remove_all(temp_.Path() / "state");
    // An empty RecordFolder is what RecordFolderFor gives when neither variable is usable. The
    // append must refuse with a message naming both.
    RecordFolder.clear();
    std::string error;
    EXPECT_FALSE(AppendHistoryRecord(Completed(), &error));
    EXPECT_NE(error.find("neither XDG_STATE_HOME nor HOME"), std::string::npos) << error;
}

}  // namespace
