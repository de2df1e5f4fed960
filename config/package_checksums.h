// The SHA-256 hashes of a package's files, and their check against the package's own
// SHA256SUMS when it ships one (the format `sha256sum` writes and `sha256sum -c` reads).
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/files.h"

inline constexpr const char* kChecksumListName = "SHA256SUMS";

// One file of the package as loaded: its plain name and the hash of the bytes the program
// holds of it (for an image, the bytes it loaded and would send; for the configuration
// file, the whole file). `Hex` is empty when the file could not be read again.
struct PackageFileHash {
    std::string Name;
    std::string Hex;  // 64 lower-case hexadecimal digits, or empty

    bool operator==(const PackageFileHash&) const = default;
};

// The lower-case hexadecimal SHA-256 of `size` bytes (OpenSSL's libcrypto).
std::string Sha256Hex(const void* data, size_t size);

// The hashes of the configuration file and of every image Config names (main, then the
// secondary image when one is named), in that order. Reads Config and, for the
// configuration file, the package folder again (FileSystem::OpenPackageFile).
std::vector<PackageFileHash> HashPackageFiles();

// The entries of a checksum list: file name to lower-case hash.
struct ChecksumList {
    std::map<std::string, std::string> Hashes;
    int MalformedLine = 0;  // the first line (from 1) that is no entry; 0 when all are
};

// Reads a checksum list: lines "<64 hex digits> <' ' or '*'><name>"; a name that starts
// with a backslash escapes "\\" and "\n" as sha256sum does. Blank lines and lines that
// begin with '#' are skipped. A name listed twice with different hashes is malformed.
ChecksumList ParseChecksumList(platform::TextFile& file);

enum class ChecksumVerdict {
    NoList,        // the package has no SHA256SUMS: nothing to hold the files against
    AllMatch,      // every file is listed with its hash
    ListUnusable,  // SHA256SUMS cannot be read (a link, unreadable, too large) or is malformed
    FileUnread,    // a file of the package could not be read again to hash it
    MissingEntry,  // a file is not listed
    Mismatch,      // a file is listed with another hash
};

struct ChecksumResult {
    ChecksumVerdict Verdict = ChecksumVerdict::NoList;
    std::string File;       // the file the verdict is about, if any
    int MalformedLine = 0;  // for a malformed list: the line, else 0
};

// Holds `files` against the package folder's SHA256SUMS, if there is one.
ChecksumResult CheckPackageFiles(const std::vector<PackageFileHash>& files);
