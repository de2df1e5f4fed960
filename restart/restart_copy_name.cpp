/*
 * Makes and recognises restart copy names. IsRestartCopyName accepts exactly the shape
 * RestartCopyName writes: the prefix, four lower-case hexadecimal digits, then the suffix, nothing
 * more.
 */
#include "restart/restart_copy_name.h"

#include <cstdio>
#include <string_view>

namespace {

constexpr std::string_view kPrefix = "REB_";
constexpr std::string_view kSuffix = ".EXE";
constexpr size_t kDigits = 4;

// The digits as RestartCopyName writes them; an upper-case digit is another name.
bool IsLowerHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

}  // namespace

std::string RestartCopyName(unsigned number) {
    char name[16];
    // The mask keeps the number to four digits, so the name always fits the buffer: 0x10005
    // becomes "REB_0005.EXE", and 10 becomes "REB_000a.EXE".
    std::snprintf(name, sizeof name, "REB_%04x.EXE", number & kLastRestartCopyNumber);
    return name;
}

bool IsRestartCopyName(const std::string& fileName) {
    const std::string_view name = fileName;
    // 4 + 4 + 4 = 12 characters; any other length is rejected before the parts are compared.
    if (name.size() != kPrefix.size() + kDigits + kSuffix.size()) return false;
    if (name.substr(0, kPrefix.size()) != kPrefix) return false;
    if (name.substr(kPrefix.size() + kDigits) != kSuffix) return false;
    for (const char digit : name.substr(kPrefix.size(), kDigits))
        if (!IsLowerHexDigit(digit)) return false;
    return true;
}
