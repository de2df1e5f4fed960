/*
 * Escapes text for a terminal. Escape walks the bytes and keeps printable ASCII, plus line feeds
 * when asked, as they are. Any byte from 0x80 up goes to PrintableUtf8Length, so that a whole
 * well-formed printable sequence stays as it is. Every other byte becomes "\xNN" through
 * AppendEscaped. The two public functions differ only in the line-feed flag.
 */
#include "cli/terminal_text.h"

#include <cstdint>
#include <cstdio>

namespace {

void AppendEscaped(std::string& out, unsigned char byte) {
    // Five chars hold the backslash, the x, two hex digits and the terminator.
    char escaped[5];
    std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
    out += escaped;
}

// The length of the well-formed UTF-8 sequence of a printable character at the start of
// `rest` (not overlong, no surrogate, at most U+10FFFF, not a C1 control); 0 when there is
// none there.
size_t PrintableUtf8Length(std::string_view rest) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(rest[i]); };
    const unsigned char lead = byte(0);
    size_t length = 0;
    uint32_t code = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07;
    } else {
        return 0;
    }
    if (rest.size() < length) return 0;
    for (size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) return 0;
        code = (code << 6) | (byte(i) & 0x3F);
    }
    // Indexed by length, these are the smallest values that need that many bytes. For example, E0
    // 80 80 decodes to 0, which is below 0x800, so it is rejected as overlong.
    constexpr uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < kSmallest[length] || code > 0x10FFFF) return 0;
    if (code >= 0xD800 && code <= 0xDFFF) return 0;
    // Only two-byte sequences C2 80 to C2 9F can reach this, since longer ones are already at
    // least 0x800.
    if (code <= 0x9F) return 0;  // C1 controls
    return length;
}

std::string Escape(std::string_view text, bool keepLineFeeds) {
    std::string out;
    out.reserve(text.size());
    size_t at = 0;
    while (at < text.size()) {
        const auto c = static_cast<unsigned char>(text[at]);
        if ((c >= 0x20 && c < 0x7F) || (c == '\n' && keepLineFeeds)) {
            out += static_cast<char>(c);
            ++at;
            continue;
        }
        // A byte below 0x80 that gets here is a control or DEL, so it is escaped without any UTF-8
        // check.
        const size_t length = c >= 0x80 ? PrintableUtf8Length(text.substr(at)) : 0;
        if (length > 0) {
            out.append(text.substr(at, length));
            at += length;
        } else {
            AppendEscaped(out, c);
            ++at;
        }
    }
    return out;
}

}  // namespace

std::string TerminalText(std::string_view text) { return Escape(text, false); }

std::string TerminalTextLines(std::string_view text) { return Escape(text, true); }
