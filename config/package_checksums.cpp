#include "config/package_checksums.h"

#include <openssl/evp.h>

#include <cstdint>
#include <memory>

#include "config/ini_reader.h"
#include "config/update_config.h"
#include "platform/platform.h"

namespace {

constexpr size_t kHexDigits = 64;
constexpr size_t kReadPiece = 64 * 1024;

bool IsHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

char LowerHex(char c) { return (c >= 'A' && c <= 'F') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string HexOf(const unsigned char* digest, unsigned length) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned i = 0; i < length; ++i) {
        hex += kDigits[digest[i] >> 4];
        hex += kDigits[digest[i] & 0x0F];
    }
    return hex;
}

// The hash of a whole file of the package folder, read under the package's rules (a plain
// name, a regular file of its own there); empty when it cannot be opened or read.
std::string HashPackageFile(const std::string& name) {
    const std::unique_ptr<platform::InputFile> file =
        platform::Platform().Files->OpenPackageFile(name);
    if (file == nullptr) return {};
    const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(),
                                                                          &EVP_MD_CTX_free);
    if (context == nullptr || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1)
        return {};
    std::vector<uint8_t> piece(kReadPiece);
    for (;;) {
        const int64_t got = file->Read(piece.data(), static_cast<uint32_t>(piece.size()));
        if (got < 0) return {};
        if (got == 0) break;
        if (EVP_DigestUpdate(context.get(), piece.data(), static_cast<size_t>(got)) != 1) return {};
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned length = 0;
    if (EVP_DigestFinal_ex(context.get(), digest, &length) != 1) return {};
    return HexOf(digest, length);
}

// sha256sum writes a name holding a backslash or a line feed with a leading backslash and
// those two escaped; anything else after a backslash is no name it wrote.
bool UnescapeName(std::string_view escaped, std::string& name) {
    name.clear();
    for (size_t i = 0; i < escaped.size(); ++i) {
        if (escaped[i] != '\\') {
            name += escaped[i];
            continue;
        }
        if (++i == escaped.size()) return false;
        if (escaped[i] == '\\')
            name += '\\';
        else if (escaped[i] == 'n')
            name += '\n';
        else
            return false;
    }
    return true;
}

// One line of a checksum list into its name and lower-case hash; false when it is none.
bool ParseEntry(std::string_view line, std::string& name, std::string& hash) {
    const bool escaped = !line.empty() && line.front() == '\\';
    if (escaped) line.remove_prefix(1);
    if (line.size() < kHexDigits + 3) return false;
    hash.clear();
    for (size_t i = 0; i < kHexDigits; ++i) {
        if (!IsHexDigit(line[i])) return false;
        hash += LowerHex(line[i]);
    }
    // Two blanks (text mode) or a blank and an asterisk (binary mode): the same bytes
    // are hashed either way on this system.
    if (line[kHexDigits] != ' ' || (line[kHexDigits + 1] != ' ' && line[kHexDigits + 1] != '*'))
        return false;
    const std::string_view rest = line.substr(kHexDigits + 2);
    if (escaped) return UnescapeName(rest, name);
    name.assign(rest);
    return true;
}

}  // namespace

std::string Sha256Hex(const void* data, size_t size) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned length = 0;
    if (EVP_Digest(data, size, digest, &length, EVP_sha256(), nullptr) != 1) return {};
    return HexOf(digest, length);
}

std::vector<PackageFileHash> HashPackageFiles() {
    std::vector<PackageFileHash> files;
    const std::string& configName = LoadedConfigurationName();
    if (!configName.empty()) files.push_back({configName, HashPackageFile(configName)});
    if (Config.Image != nullptr)
        files.push_back({Config.FirmwareFileName, Sha256Hex(Config.Image, Config.FirmwareSize)});
    if (Config.EpsFileName[0] != '\0' && Config.EpsImage != nullptr)
        files.push_back({Config.EpsFileName, Sha256Hex(Config.EpsImage, Config.EpsSize)});
    return files;
}

ChecksumList ParseChecksumList(platform::TextFile& file) {
    ChecksumList list;
    std::string line;
    std::string name;
    std::string hash;
    for (int number = 1; file.ReadLine(line); ++number) {
        if (line.empty() || line.front() == '#') continue;
        if (!ParseEntry(line, name, hash)) {
            list.MalformedLine = number;
            return list;
        }
        const auto [entry, added] = list.Hashes.emplace(name, hash);
        if (!added && entry->second != hash) {
            list.MalformedLine = number;
            return list;
        }
    }
    return list;
}

ChecksumResult CheckPackageFiles(const std::vector<PackageFileHash>& files) {
    platform::FileSystem& folder = *platform::Platform().Files;
    // A list that is there but cannot be read under the package's rules (a link, a second
    // hard link) is not taken for a missing one: that would drop the check silently.
    if (folder.OpenInput(kChecksumListName) == nullptr) return {ChecksumVerdict::NoList, {}, 0};
    std::unique_ptr<platform::InputFile> input = folder.OpenPackageFile(kChecksumListName);
    if (input == nullptr) return {ChecksumVerdict::ListUnusable, kChecksumListName, 0};
    platform::TextFile text(std::move(input));
    const ChecksumList list = ParseChecksumList(text);
    // A read error may have cut a line short: it is reported as what it is.
    if (text.Failed() || text.TooLarge())
        return {ChecksumVerdict::ListUnusable, kChecksumListName, 0};
    if (list.MalformedLine != 0)
        return {ChecksumVerdict::ListUnusable, kChecksumListName, list.MalformedLine};

    for (const PackageFileHash& file : files) {
        if (file.Hex.empty()) return {ChecksumVerdict::FileUnread, file.Name, 0};
        const auto entry = list.Hashes.find(file.Name);
        if (entry == list.Hashes.end()) return {ChecksumVerdict::MissingEntry, file.Name, 0};
        if (entry->second != file.Hex) return {ChecksumVerdict::Mismatch, file.Name, 0};
    }
    return {ChecksumVerdict::AllMatch, {}, 0};
}
