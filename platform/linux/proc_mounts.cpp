/*
 * Looks up where a block device is mounted in the kernel's mountinfo. MountPointOf stats the node
 * and requires a block device, then takes major and minor from st_rdev. MountPointOfDevice reads
 * the whole mountinfo file into memory on each call. FindMountPoint splits that text into lines
 * and blank-separated fields, matches the third field against major:minor, and returns the fifth
 * field with its octal escapes undone.
 */
#include "platform/linux/proc_mounts.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <charconv>
#include <fstream>
#include <sstream>
#include <vector>

namespace platform::linux_os {

namespace {

bool IsOctalDigit(char c) { return c >= '0' && c <= '7'; }

// The blank-separated fields of one line.
std::vector<std::string_view> Fields(std::string_view line) {
    std::vector<std::string_view> fields;
    size_t at = 0;
    while (at < line.size()) {
        // A missing blank clamps to the line's end; since empty fields are skipped, two blanks in
        // a row produce no empty field.
        const size_t end = std::min(line.find(' ', at), line.size());
        if (end > at) fields.push_back(line.substr(at, end - at));
        at = end + 1;
    }
    return fields;
}

bool ReadNumber(std::string_view text, unsigned& value) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be digits: "8x" reads 8 but fails the end check.
    return error == std::errc() && end == text.data() + text.size() && !text.empty();
}

}  // namespace

std::string UnescapeMountField(std::string_view field) {
    std::string text;
    for (size_t i = 0; i < field.size(); ++i) {
        // A backslash counts as an escape only when three octal digits follow it; otherwise it is
        // copied as it stands.
        if (field[i] == '\\' && i + 3 < field.size() && IsOctalDigit(field[i + 1]) &&
            IsOctalDigit(field[i + 2]) && IsOctalDigit(field[i + 3])) {
            // Example: "\040" gives (0 << 6) | (4 << 3) | 0 = 32, a blank.
            text += static_cast<char>(((field[i + 1] - '0') << 6) | ((field[i + 2] - '0') << 3) |
                                      (field[i + 3] - '0'));
            i += 3;
        } else {
            text += field[i];
        }
    }
    return text;
}

std::string FindMountPoint(std::string_view mountinfo, unsigned major, unsigned minor) {
    // A line: mount id, parent id, major:minor, root, mount point, options, ... The
    // fields are separated by single blanks; blanks inside them are escaped.
    size_t at = 0;
    while (at < mountinfo.size()) {
        const size_t end = std::min(mountinfo.find('\n', at), mountinfo.size());
        const std::vector<std::string_view> fields = Fields(mountinfo.substr(at, end - at));
        at = end + 1;
        // Lines with fewer than five fields, such as the empty one after the final line feed, are
        // skipped.
        if (fields.size() < 5) continue;
        const size_t colon = fields[2].find(':');
        if (colon == std::string_view::npos) continue;
        unsigned lineMajor = 0;
        unsigned lineMinor = 0;
        // "8:16" gives major 8 and minor 16; a field without numbers on both sides is skipped.
        if (!ReadNumber(fields[2].substr(0, colon), lineMajor) ||
            !ReadNumber(fields[2].substr(colon + 1), lineMinor))
            continue;
        // The first line that matches wins, so a device mounted twice gives the mount listed
        // earlier.
        if (lineMajor == major && lineMinor == minor) return UnescapeMountField(fields[4]);
    }
    return {};
}

std::string ProcMountTable::MountPointOf(const std::string& blockNode) {
    struct stat status {};
    // An empty node name or a failed stat gives "not mounted".
    if (blockNode.empty() || stat(blockNode.c_str(), &status) != 0) return {};
    // Only a block device carries a file system that mountinfo names by its number.
    if (!S_ISBLK(status.st_mode)) return {};
    // st_rdev is the number of the device the node stands for, not of the file system that holds
    // /dev.
    return MountPointOfDevice(::major(status.st_rdev), ::minor(status.st_rdev));
}

std::string ProcMountTable::MountPointOfDevice(unsigned major, unsigned minor) {
    // The file is reopened on each call, so the answer reflects the mounts as they are now.
    std::ifstream file(path_, std::ios::binary);
    if (!file) return {};
    std::ostringstream text;
    text << file.rdbuf();
    return FindMountPoint(text.str(), major, minor);
}

MountTable& LinuxMounts() {
    // Built on the first call and shared by every later one.
    static ProcMountTable mounts("/proc/self/mountinfo");
    return mounts;
}

}  // namespace platform::linux_os
