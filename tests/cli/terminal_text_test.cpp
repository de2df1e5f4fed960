// Text from outside the program, as the terminal modes print it: control characters shown
// escaped, readable text left as it is.
#include <gtest/gtest.h>

#include <string>

#include "cli/terminal_message_boxes.h"
#include "cli/terminal_text.h"

namespace {

struct Case {
    const char* name;
    std::string text;
    std::string shown;       // TerminalText
    std::string shownLines;  // TerminalTextLines
};

// clang-format off
const Case kCases[] = {
    {"plain ASCII", "ZORVANT DVDR   ZV-314K", "ZORVANT DVDR   ZV-314K", "ZORVANT DVDR   ZV-314K"},
    {"a drive letter's backslash stays", "D:\\ [ZORVANT]", "D:\\ [ZORVANT]", "D:\\ [ZORVANT]"},
    {"clear screen", "a\x1b[2Jb", "a\\x1b[2Jb", "a\\x1b[2Jb"},
    {"window title", "\x1b]0;owned\x07", "\\x1b]0;owned\\x07", "\\x1b]0;owned\\x07"},
    {"line feed", "one\ntwo", "one\\x0atwo", "one\ntwo"},
    {"carriage return, tab, backspace", "a\rb\tc\bd", "a\\x0db\\x09c\\x08d", "a\\x0db\\x09c\\x08d"},
    {"zero byte", std::string("a\0b", 3), "a\\x00b", "a\\x00b"},
    {"DEL", "a\x7f", "a\\x7f", "a\\x7f"},
    {"Japanese", "ドライブが見つかりません。", "ドライブが見つかりません。", "ドライブが見つかりません。"},
    {"Latin-1 letter and the plus-minus sign", "DVD\xc2\xb1R caf\xc3\xa9", "DVD\xc2\xb1R caf\xc3\xa9",
     "DVD\xc2\xb1R caf\xc3\xa9"},
    {"four-byte character", "\xf0\x9f\x92\xbf", "\xf0\x9f\x92\xbf", "\xf0\x9f\x92\xbf"},
    {"C1 sequence introducer in UTF-8 (U+009B)", "a\xc2\x9b" "2Jb", "a\\xc2\\x9b2Jb", "a\\xc2\\x9b2Jb"},
    {"C1 next line in UTF-8 (U+0085)", "\xc2\x85", "\\xc2\\x85", "\\xc2\\x85"},
    {"a lone 8-bit CSI byte", "a\x9b" "2J", "a\\x9b2J", "a\\x9b2J"},
    {"Shift-JIS bytes are no UTF-8", "\x83\x68\x83\x89", "\\x83h\\x83\\x89", "\\x83h\\x83\\x89"},
    {"overlong ESC", "\xc0\x9b", "\\xc0\\x9b", "\\xc0\\x9b"},
    {"overlong three-byte form", "\xe0\x80\xaf", "\\xe0\\x80\\xaf", "\\xe0\\x80\\xaf"},
    {"surrogate", "\xed\xa0\x80", "\\xed\\xa0\\x80", "\\xed\\xa0\\x80"},
    {"beyond U+10FFFF", "\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80", "\\xf4\\x90\\x80\\x80"},
    {"cut-off sequence at the end", "ab\xe3\x83", "ab\\xe3\\x83", "ab\\xe3\\x83"},
    {"cut-off sequence before ESC", "\xe3\x1b[2J", "\\xe3\\x1b[2J", "\\xe3\\x1b[2J"},
    {"empty", "", "", ""},
};
// clang-format on

TEST(TerminalText, ControlCharactersAreEscapedAndTextStaysReadable) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TerminalText(c.text), c.shown);
        EXPECT_EQ(TerminalTextLines(c.text), c.shownLines);
    }
}

// The message boxes' texts keep their lines (Windows line ends become line feeds), and a
// carriage return of their own, which would let a text overwrite the line before it, does not.
TEST(TerminalText, MessageBoxLinesKeepTheirLineEndsOnly) {
    EXPECT_EQ(TerminalLines("Firmware update is failed.\r\n\r\nSense\x1b[2J"),
              "Firmware update is failed.\n\nSense\\x1b[2J");
    EXPECT_EQ(TerminalLines("abc\rxyz"), "abc\\x0dxyz");
}

}  // namespace
