// Text that comes from outside the program (command-line arguments, the package's strings,
// what a drive reports), made safe to print on a terminal: a terminal takes control
// characters as commands (an escape sequence can clear the screen, set the window's title
// or answer back into the input), so every one of them is shown as "\xNN" instead.
#pragma once

#include <string>
#include <string_view>

// `text` with every control character escaped: C0 controls (line feed included), DEL, the
// C1 controls U+0080 to U+009F, and every byte that is not part of well-formed UTF-8 (a
// stray byte 0x9B is the one-byte form of the sequence introducer on some terminals).
// Printable ASCII and well-formed UTF-8, Japanese included, stay as they are.
std::string TerminalText(std::string_view text);

// The same for a text of several lines: line feeds stay line feeds.
std::string TerminalTextLines(std::string_view text);
