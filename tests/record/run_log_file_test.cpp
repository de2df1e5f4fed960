// The files of support logs: their names, the safety of making them, and the removal of
// the oldest.
#include "record/run_log_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/support/temp_folder.h"
#include "tests/support/whole_file.h"

namespace fs = std::filesystem;

namespace {

struct NameCase {
    const char* name;
    bool isRunLog;
    const char* stamp;
    int sequence;
};

// Only names zvfirm gives are run logs; anything else in the folder (the history, a user's
// notes, a name that only looks alike) is never counted or removed.
// clang-format off
const NameCase kNameCases[] = {
    {"zvfirm-20261213T012217Z.log", true, "20261213T012217", 1},
    {"zvfirm-20261213T012217Z-2.log", true, "20261213T012217", 2},
    {"zvfirm-20261213T012217Z-100.log", true, "20261213T012217", 100},
    {"history.jsonl", false, "", 0},
    {"zvfirm-20261213T012217Z.log.bak", false, "", 0},
    {"zvfirm-20261213T012217Z-1.log", false, "", 0},
    {"zvfirm-20261213T012217Z-02.log", false, "", 0},
    {"zvfirm-20261213T012217Z-.log", false, "", 0},
    {"zvfirm-20261213T012217Z-x.log", false, "", 0},
    {"zvfirm-20261213T012217.log", false, "", 0},
    {"zvfirm-2026121xT012217Z.log", false, "", 0},
    {"zvfirm-20261213-012217Z.log", false, "", 0},
    {"zvfirm-.log", false, "", 0},
    {"notes-20261213T012217Z.log", false, "", 0},
};
// clang-format on

TEST(RunLogFileTest, NamesAreReadBackOnlyWhenZvfirmGaveThem) {
    for (const NameCase& c : kNameCases) {
        SCOPED_TRACE(c.name);
        RunLogOrder order;
        ASSERT_EQ(ReadRunLogName(c.name, &order), c.isRunLog);
        if (!c.isRunLog) continue;
        EXPECT_EQ(order.Stamp, c.stamp);
        EXPECT_EQ(order.Sequence, c.sequence);
    }
}

TEST(RunLogFileTest, NamesCarryTheStartInUtcAndASequenceWithinASecond) {
    const std::time_t began = 1797124937;  // 2026-12-13 01:22:17 UTC
    EXPECT_EQ(RunLogName(began, 1), "zvfirm-20261213T012217Z.log");
    EXPECT_EQ(RunLogName(began, 2), "zvfirm-20261213T012217Z-2.log");
    for (int sequence : {1, 2, 37}) {
        RunLogOrder order;
        EXPECT_TRUE(ReadRunLogName(RunLogName(began, sequence), &order)) << sequence;
        EXPECT_EQ(order.Sequence, sequence);
    }
}

class RunLogFolder : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(temp_.Path().empty());
        folderPath_ = temp_.Path() / "zvfirm";
        fs::create_directory(folderPath_);
        folder_ = open(folderPath_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(folder_, 0);
    }
    void TearDown() override {
        if (folder_ >= 0) close(folder_);
    }

    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folderPath_))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    test_support::TempFolder temp_{"zvfirm-run-logs"};
    fs::path folderPath_;
    int folder_ = -1;
};

// Two runs in one second get two files; a file or a link already at a name is never
// opened: the next name is taken, and what the link points at stays as it was.
TEST_F(RunLogFolder, ARunLogIsAlwaysANewPrivateFile) {
    const std::time_t began = 1797124937;
    const fs::path elsewhere = temp_.Path() / "elsewhere.txt";
    test_support::WriteWhole(elsewhere, "someone's file\n");
    fs::create_symlink(elsewhere, folderPath_ / RunLogName(began, 1));
    test_support::WriteWhole(folderPath_ / RunLogName(began, 2), "an earlier run\n");

    const CreatedLog first = CreateRunLog(folder_, folderPath_.string(), began);
    ASSERT_GE(first.Fd, 0) << first.Error;
    const CreatedLog second = CreateRunLog(folder_, folderPath_.string(), began);
    ASSERT_GE(second.Fd, 0) << second.Error;
    ASSERT_EQ(write(first.Fd, "first\n", 6), 6);
    close(first.Fd);
    close(second.Fd);

    EXPECT_EQ(first.Path, (folderPath_ / RunLogName(began, 3)).string());
    EXPECT_EQ(second.Path, (folderPath_ / RunLogName(began, 4)).string());
    EXPECT_EQ(test_support::ReadWhole(elsewhere), "someone's file\n");
    EXPECT_EQ(test_support::ReadWhole(folderPath_ / RunLogName(began, 2)), "an earlier run\n");
    EXPECT_EQ(test_support::ReadWhole(first.Path), "first\n");
    struct stat info {};
    ASSERT_EQ(stat(first.Path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(RunLogFolder, ANamedLogIsNeverWrittenOverNorThroughALink) {
    const fs::path existing = temp_.Path() / "existing.log";
    const fs::path target = temp_.Path() / "target.txt";
    const fs::path link = temp_.Path() / "link.log";
    const fs::path dangling = temp_.Path() / "dangling.log";
    test_support::WriteWhole(existing, "kept\n");
    test_support::WriteWhole(target, "kept too\n");
    fs::create_symlink(target, link);
    fs::create_symlink(temp_.Path() / "made-through-the-link", dangling);

    for (const fs::path& refused : {existing, link, dangling}) {
        const CreatedLog log = CreateNamedLog(refused.string());
        EXPECT_EQ(log.Fd, -1) << refused;
        EXPECT_NE(log.Error.find(refused.string()), std::string::npos) << log.Error;
    }
    EXPECT_EQ(test_support::ReadWhole(existing), "kept\n");
    EXPECT_EQ(test_support::ReadWhole(target), "kept too\n");
    EXPECT_FALSE(fs::exists(temp_.Path() / "made-through-the-link"));

    const CreatedLog made = CreateNamedLog((temp_.Path() / "new.log").string());
    ASSERT_GE(made.Fd, 0) << made.Error;
    close(made.Fd);
    struct stat info {};
    ASSERT_EQ(stat(made.Path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

// The newest 50 run logs stay; the other files of the folder stay whatever their number.
TEST_F(RunLogFolder, OnlyTheOldestRunLogsBeyondTheKeptOnesAreRemoved) {
    // 56 run logs, one a day from 1 January 2025.
    for (int day = 0; day < 56; ++day) {
        const std::time_t began = 1735689600 + std::time_t{day} * 86400;
        test_support::WriteWhole(folderPath_ / RunLogName(began, 1), "run\n");
    }
    const std::vector<std::string> others{"history.jsonl", "notes.txt",
                                          "zvfirm-20200101T000000Z.log.bak"};
    for (const std::string& name : others) test_support::WriteWhole(folderPath_ / name, "x\n");
    // A folder and a link with a run log's name are not the program's files.
    fs::create_directory(folderPath_ / "zvfirm-20000101T000000Z.log");
    fs::create_symlink(folderPath_ / "notes.txt", folderPath_ / "zvfirm-20000102T000000Z.log");

    RemoveOldRunLogs(folder_, kRunLogsKept);

    for (int day = 0; day < 56; ++day) {
        const std::string name = RunLogName(1735689600 + std::time_t{day} * 86400, 1);
        EXPECT_EQ(fs::exists(folderPath_ / name), day >= 6) << name;
    }
    for (const std::string& name : others) EXPECT_TRUE(fs::exists(folderPath_ / name)) << name;
    EXPECT_TRUE(fs::is_directory(folderPath_ / "zvfirm-20000101T000000Z.log"));
    EXPECT_TRUE(fs::is_symlink(folderPath_ / "zvfirm-20000102T000000Z.log"));

    // No more than the kept number: nothing goes.
    const std::vector<std::string> before = Names();
    RemoveOldRunLogs(folder_, kRunLogsKept);
    EXPECT_EQ(Names(), before);
}

// Runs of one second: a later sequence is newer, also past 9, where the names no longer
// sort as text ("-10" before "-2").
TEST_F(RunLogFolder, ALaterSequenceOfOneSecondIsNewer) {
    const std::time_t began = 1797124937;
    for (int sequence = 1; sequence <= 12; ++sequence)
        test_support::WriteWhole(folderPath_ / RunLogName(began, sequence), "run\n");

    RemoveOldRunLogs(folder_, 5);

    for (int sequence = 1; sequence <= 12; ++sequence)
        EXPECT_EQ(fs::exists(folderPath_ / RunLogName(began, sequence)), sequence >= 8) << sequence;
}

}  // namespace
