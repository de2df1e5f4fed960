/*
 * Compares the package's files with the checksums listed in SHA256SUMS before an update. It
 * refuses the update with one error box whose text depends on the verdict. The update goes on when
 * the verdict is NoList or AllMatch.
 */
#include "update/package_checksum_check.h"

#include <string>

#include "config/package_checksums.h"
#include "config/program_texts.h"
#include "platform/platform.h"

namespace {

constexpr BilingualText kMismatch = {
    "The file {File} does not match its checksum in SHA256SUMS. The package may have been "
    "altered or damaged; download it again.",
    "ファイル {File} が SHA256SUMS のチェックサムと一致しません。パッケージが改変されたか"
    "破損している可能性があります。もう一度ダウンロードして下さい。"};
constexpr BilingualText kMissingEntry = {
    "The file {File} is not listed in SHA256SUMS. The package may have been altered or "
    "damaged; download it again.",
    "ファイル {File} は SHA256SUMS に記載されていません。パッケージが改変されたか"
    "破損している可能性があります。もう一度ダウンロードして下さい。"};
constexpr BilingualText kFileUnread = {
    "The file {File} could not be read to check it against SHA256SUMS. The package may have "
    "been altered or damaged; download it again.",
    "SHA256SUMS と照合するためにファイル {File} を読み込めませんでした。パッケージが改変されたか"
    "破損している可能性があります。もう一度ダウンロードして下さい。"};
constexpr BilingualText kListMalformed = {
    "Line {Line} of SHA256SUMS is not a checksum line. The package may have been altered or "
    "damaged; download it again.",
    "SHA256SUMS の {Line} 行目はチェックサムの行ではありません。パッケージが改変されたか"
    "破損している可能性があります。もう一度ダウンロードして下さい。"};
constexpr BilingualText kListUnreadable = {
    "SHA256SUMS could not be read. The package may have been altered or damaged; download it "
    "again.",
    "SHA256SUMS を読み込めませんでした。パッケージが改変されたか破損している可能性があります。"
    "もう一度ダウンロードして下さい。"};

const BilingualText& TextFor(const ChecksumResult& result) {
    switch (result.Verdict) {
    case ChecksumVerdict::Mismatch: return kMismatch;
    case ChecksumVerdict::MissingEntry: return kMissingEntry;
    case ChecksumVerdict::FileUnread: return kFileUnread;
    default: return result.MalformedLine != 0 ? kListMalformed : kListUnreadable;
    }
}

}  // namespace

bool CheckPackageChecksums() {
    const ChecksumResult result = CheckPackageFiles(HashPackageFiles());
    if (result.Verdict == ChecksumVerdict::NoList || result.Verdict == ChecksumVerdict::AllMatch)
        return true;
    // The line number is filled in for every verdict. When MalformedLine is 0 it becomes "0", but
    // only the malformed-line text has a {Line} slot, and that text is chosen only for a nonzero
    // line.
    const std::string line = std::to_string(result.MalformedLine);
    // Both File and Line are passed whichever text is chosen. Each text carries only the slot it
    // needs.
    const std::string text =
        FillIn(TextFor(result).Shown(), {{"File", result.File}, {"Line", line}});
    platform::ShowMessage(text.c_str(), kErrorBoxTitle, platform::MessageIcon::Stop,
                          platform::MessageButtons::Ok);
    return false;
}
