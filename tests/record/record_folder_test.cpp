#include "record/record_folder.h"

#include <gtest/gtest.h>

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

}  // namespace
