// Which file names make the program its own restart copy, which reboots the machine without
// asking: exactly the names the copy is made under, nothing else that begins with "REB".
#include <gtest/gtest.h>

#include <string>

#include "restart/restart_copy_name.h"

namespace {

struct NameCase {
    const char* name;
    bool restartCopy;
};

// clang-format off
const NameCase kNames[] = {
    {"REB_0000.EXE", true},
    {"REB_00af.EXE", true},
    {"REB_ffff.EXE", true},
    {"REB_9a0e.EXE", true},
    {"REB_00AF.EXE", false},    // the copy's digits are written in lower case
    {"REB_0000.exe", false},
    {"reb_0000.EXE", false},
    {"REB_0000", false},
    {"REB_0000.EXE.bak", false},
    {"REB_0000.EX", false},
    {"REB_00000.EXE", false},
    {"REB_000.EXE", false},
    {"REB_12G4.EXE", false},
    {"REB_-001.EXE", false},
    {"REB_ 001.EXE", false},
    {"REB_0x1f.EXE", false},
    {"REB-0000.EXE", false},
    {"REB00000.EXE", false},
    {"REBOOT", false},
    {"REBOOT.EXE", false},
    {"REB", false},
    {"REB_", false},
    {"xREB_0000.EXE", false},
    {"", false},
    {"zvfirm", false},
};
// clang-format on

TEST(RestartCopyName, OnlyTheShapeOfTheProgramsOwnCopiesIsARestartCopy) {
    for (const NameCase& c : kNames) EXPECT_EQ(IsRestartCopyName(c.name), c.restartCopy) << c.name;
}

// Every name the copy can be made under is recognised, so a copy always reboots.
TEST(RestartCopyName, EveryNameACopyIsMadeUnderIsRecognised) {
    EXPECT_EQ(RestartCopyName(0), "REB_0000.EXE");
    EXPECT_EQ(RestartCopyName(0xaf), "REB_00af.EXE");
    EXPECT_EQ(RestartCopyName(kLastRestartCopyNumber), "REB_ffff.EXE");
    for (unsigned number = 0; number <= kLastRestartCopyNumber; ++number)
        ASSERT_TRUE(IsRestartCopyName(RestartCopyName(number))) << number;
}

}  // namespace
