#include "record/record_folder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "tests/support/temp_folder.h"

namespace {

struct FolderCase {
    const char* xdgStateHome;
    const char* home;
    const char* expected;
};

// A relative or empty XDG_STATE_HOME is to be ignored, not taken relative to wherever the
// program was started; without an absolute home there is no folder at all.
const FolderCase kFolderCases[] = {
    {"/home/ann/state", "/home/ann", "/home/ann/state/zvfirm"},
    {nullptr, "/home/ann", "/home/ann/.local/state/zvfirm"},
    {"", "/home/ann", "/home/ann/.local/state/zvfirm"},
    {"state", "/home/ann", "/home/ann/.local/state/zvfirm"},
    {"/var/state", nullptr, "/var/state/zvfirm"},
    {nullptr, nullptr, ""},
    {nullptr, "relative/home", ""},
};

TEST(RecordFolderTest, FollowsTheStateHomeOrTheHomeFolder) {
    for (const FolderCase& c : kFolderCases) {
        SCOPED_TRACE(std::string(c.xdgStateHome ? c.xdgStateHome : "(unset)") + " / " +
                     (c.home ? c.home : "(unset)"));
        EXPECT_EQ(RecordFolderFor(c.xdgStateHome, c.home), c.expected);
    }
}

// The folder is made with its parents, private to the user; a link put where the folder
// belongs is refused rather than followed.
TEST(RecordFolderTest, IsMadePrivateAndNeverThroughALink) {
    test_support::TempFolder temp;
    ASSERT_FALSE(temp.Path().empty());
    const std::string saved = RecordFolder;
    std::string error;

    RecordFolder = temp.Path().string() + "/state/zvfirm";
    const int folder = OpenRecordFolder(&error);
    ASSERT_GE(folder, 0) << error;
    close(folder);
    struct stat info {};
    ASSERT_EQ(stat(RecordFolder.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    ASSERT_EQ(symlink(RecordFolder.c_str(), (temp.Path().string() + "/elsewhere").c_str()), 0);
    RecordFolder = temp.Path().string() + "/elsewhere";
    EXPECT_EQ(OpenRecordFolder(&error), -1);
    EXPECT_NE(error.find("elsewhere"), std::string::npos) << error;

    RecordFolder = "";
    EXPECT_EQ(OpenRecordFolder(&error), -1);
    EXPECT_FALSE(error.empty());
    RecordFolder = saved;
}

}  // namespace
