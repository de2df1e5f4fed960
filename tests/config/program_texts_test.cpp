// Filling the run-time parts into a text: each {name} once, values taken as they are.
#include <gtest/gtest.h>

#include <string>

#include "config/program_texts.h"

namespace {

struct FillCase {
    const char* name;
    const char* pattern;
    const char* expected;
};

// Fields for every case: a value that itself looks like a field name, one with a brace.
// clang-format off
const FillCase kFillCases[] = {
    {"Plain", "No drive found.", "No drive found."},
    {"Empty", "", ""},
    {"EachFieldWherever", "{drive}: {why}.", "E: (/dev/sg1): {why}x."},
    {"RepeatedField", "{node} and {node}", "{drive} and {drive}"},
    {"ValueIsNotSearchedAgain", "[{node}]", "[{drive}]"},
    {"UnknownNameKept", "{nothing} {drive}", "{nothing} E: (/dev/sg1)"},
    {"UnclosedBraceKept", "a {drive", "a {drive"},
    {"LoneBraces", "{} { }", "{} { }"},
    {"BraceBeforeField", "{{drive}}", "{E: (/dev/sg1)}"},
    {"MultiByteAround", "光学ドライブ {drive} を開けません", "光学ドライブ E: (/dev/sg1) を開けません"},
};
// clang-format on

class FillInTest : public ::testing::TestWithParam<FillCase> {};

TEST_P(FillInTest, ReplacesEachKnownFieldOnce) {
    const FillCase& c = GetParam();
    EXPECT_EQ(
        FillIn(c.pattern, {{"drive", "E: (/dev/sg1)"}, {"why", "{why}x"}, {"node", "{drive}"}}),
        c.expected);
}

INSTANTIATE_TEST_SUITE_P(Patterns, FillInTest, ::testing::ValuesIn(kFillCases),
                         [](const auto& param) { return std::string(param.param.name); });

}  // namespace
