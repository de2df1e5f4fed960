// --help and the manual page list the same options: an option added to one and forgotten in
// the other is caught here, both ways.
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "cli/command_line.h"

namespace {

bool IsWordCharacter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-';
}

// The option word that starts at `at` ("-h", "--list", "--drive" of "--drive=N"): one or two
// dashes, a lower-case letter, then letters and dashes; empty when there is none.
std::string OptionAt(const std::string& text, size_t at) {
    size_t end = at + 1;
    if (end < text.size() && text[end] == '-') ++end;
    if (end >= text.size() || text[end] < 'a' || text[end] > 'z') return "";
    while (end < text.size() && ((text[end] >= 'a' && text[end] <= 'z') || text[end] == '-')) ++end;
    return text.substr(at, end - at);
}

// Every option word of the text that follows `before` (any character that is no part of a
// word, when `before` is 0): not the "-" inside a word such as "pre-update", and not a lone
// "--".
std::set<std::string> OptionsIn(const std::string& text, char before) {
    std::set<std::string> options;
    for (size_t at = 0; (at = text.find('-', at)) != std::string::npos; ++at) {
        const bool starts = before == 0 ? at == 0 || !IsWordCharacter(text[at - 1])
                                        : at > 0 && text[at - 1] == before;
        if (!starts) continue;
        const std::string option = OptionAt(text, at);
        if (option.empty()) continue;
        options.insert(option);
        at += option.size() - 1;
    }
    return options;
}

std::set<std::string> HelpOptions() { return OptionsIn(UsageText(), 0); }

// The heads of the entries of the manual page's OPTIONS section: the lines that start with
// a bold option ("*--drive* _N_, *--drive=*_N_"), each followed by its indented text.
std::set<std::string> ManualPageOptions(const std::string& source) {
    std::istringstream lines(source);
    std::string line;
    std::string heads;
    bool inOptions = false;
    while (std::getline(lines, line)) {
        if (line.rfind("# ", 0) == 0) inOptions = line == "# OPTIONS";
        if (inOptions && line.rfind("*-", 0) == 0) heads += line + "\n";
    }
    return OptionsIn(heads, '*');
}

std::string Joined(const std::set<std::string>& words) {
    std::string text;
    for (const std::string& word : words) text += word + " ";
    return text;
}

TEST(ManualPage, ListsTheOptionsOfHelpAndNoOther) {
    std::ifstream file(std::string(ZV_SOURCE_DIR) + "/packaging/zvfirm.1.scd");
    ASSERT_TRUE(file) << "packaging/zvfirm.1.scd cannot be read";
    std::stringstream source;
    source << file.rdbuf();
    const std::set<std::string> help = HelpOptions();
    const std::set<std::string> manual = ManualPageOptions(source.str());
    // The reading itself: both find the options every version of the program has.
    for (const char* known : {"--list", "--update", "--drive", "--help", "-h", "--yes", "-y"}) {
        EXPECT_TRUE(help.count(known)) << known << " not found in --help: " << Joined(help);
        EXPECT_TRUE(manual.count(known)) << known << " not found in the manual page";
    }
    for (const std::string& option : help)
        EXPECT_TRUE(manual.count(option)) << option << " is in --help but has no entry in "
                                          << "the OPTIONS of packaging/zvfirm.1.scd";
    for (const std::string& option : manual)
        EXPECT_TRUE(help.count(option)) << option << " has an entry in the manual page but "
                                        << "--help does not name it";
}

}  // namespace
