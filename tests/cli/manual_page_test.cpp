// --help and the manual page list the same options: an option added to one and forgotten in
// the other is caught here, both ways.
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "cli/command_line.h"

namespace {

// Every option word of the text: "-h", "--list", "--drive" of "--drive=N"; not the "-" inside
// a word such as "pre-update", and not a lone "--".
std::set<std::string> OptionsIn(const std::string& text, const std::regex& pattern) {
    std::set<std::string> options;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), pattern);
         it != std::sregex_iterator(); ++it)
        options.insert((*it)[1].str());
    return options;
}

std::set<std::string> HelpOptions() {
    static const std::regex option(R"((?:^|[^A-Za-z0-9_-])(--?[a-z][a-z-]*))");
    return OptionsIn(UsageText(), option);
}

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
    static const std::regex option(R"(\*(--?[a-z][a-z-]*))");
    return OptionsIn(heads, option);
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
