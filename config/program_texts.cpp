/*
 * Replaces each {Name} in a pattern with the value of the field of that name, scanning left to
 * right once and copying everything else as it is.
 */
#include "config/program_texts.h"

std::string FillIn(std::string_view pattern, std::initializer_list<TextField> fields) {
    std::string text;
    text.reserve(pattern.size());
    size_t at = 0;
    while (at < pattern.size()) {
        const size_t open = pattern.find('{', at);
        if (open == std::string_view::npos) break;
        // Text before the brace is copied first; for "a{x}b" with x="1" this gives "a", then "1",
        // then "b".
        text.append(pattern, at, open - at);
        at = open + 1;
        const size_t close = pattern.find('}', at);
        const TextField* found = nullptr;
        if (close != std::string_view::npos)
            for (const TextField& field : fields)
                if (pattern.substr(at, close - at) == field.Name) found = &field;
        if (found == nullptr) {
            // An unknown name or a missing '}' keeps the brace, and the scan goes on just after
            // it, so the name is copied as plain text.
            text.push_back('{');
            continue;
        }
        text.append(found->Value);
        at = close + 1;
    }
    if (at < pattern.size()) text.append(pattern, at);
    return text;
}
