/*
 * Checks SHA-256 verification of a loaded package. After LoadConfiguration succeeds,
 * HashPackageFiles gives a name and hex digest for each package file: the configuration, the main
 * image and the secondary image, in that order. CheckPackageFiles compares these with an optional
 * SHA256SUMS list and returns a ChecksumResult holding a verdict, the file it concerns and, for a
 * malformed line, that line's number counted from 1. The kCases table covers list formats and each
 * way a package can fail; separate tests cover a configuration that cannot be read again and a
 * list that cannot be read.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/load_configuration.h"
#include "config/package_checksums.h"
#include "config_fixture.h"

namespace {

TEST(Sha256HexTest, GivesTheKnownDigests) {
    // FIPS 180-2's examples.
    EXPECT_EQ(Sha256Hex("abc", 3),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(Sha256Hex("", 0), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

// The sizes given equal the lengths of kImage and kEpsImage, so each image file is loaded whole
// and its hash equals HashOf of that constant.
const std::string kIni =
    "[UPGRADEINFORMATION]\nINQUIRY=ZORVANT CDRW;\nVERSION=1.00\nFIRMWAREFILENAME=FW.BIN\n"
    "FIRMWAREFILESIZE=131072\nEPS FIRMWAREFILENAME=EPS.BIN\nEPS VERSION=E1.00\n"
    "EPS FIRMWAREFILESIZE=65536\n[OPTION]\nUSE BINARY INFORMATION=NO\n";
const std::string kImage = PatternImage(0x20000);
const std::string kEpsImage = PatternImage(0x10000).replace(0, 3, "EPS");

// Digests are compared as lower-case hex text, as Sha256Hex gives them above.
std::string HashOf(const std::string& bytes) { return Sha256Hex(bytes.data(), bytes.size()); }

// A SHA256SUMS line as sha256sum writes it, in text mode ("  ") or binary mode (" *").
std::string Line(const std::string& bytes, const std::string& name, bool binary = false) {
    // Example: for "FW.BIN" this gives the 64 hex digits, two spaces, FW.BIN and a newline, 74
    // bytes in all.
    return HashOf(bytes) + (binary ? " *" : "  ") + name + "\n";
}

// Same length as kImage with one byte at 0x1000 changed, so only its hash differs.
const std::string kDamaged = std::string(kImage).replace(0x1000, 1, "!");

// withList false means no SHA256SUMS file is added. file names the package file a verdict is about
// and is empty for NoList and AllMatch. malformedLine is 0 unless a line of the list is rejected.
struct ChecksumCase {
    const char* name;
    bool withList;
    std::string list;
    ChecksumVerdict verdict;
    std::string file;
    int malformedLine;
};

// clang-format off
const ChecksumCase kCases[] = {
    {"no SHA256SUMS", false, "", ChecksumVerdict::NoList, "", 0},
    {"every file listed and matching, other files too",
     true, Line("x", "README") + Line(kIni, "FWUPD.INI") + Line(kImage, "FW.BIN") + Line(kEpsImage, "EPS.BIN"),
     ChecksumVerdict::AllMatch, "", 0},
    {"binary-mode markers, upper-case digits, a comment and a blank line",
     true, "# made by sha256sum -b\n" + Line(kIni, "FWUPD.INI", true) + "\n" + Line(kImage, "FW.BIN", true) +
     [] { std::string l = Line(kEpsImage, "EPS.BIN", true);
          // Only lower-case a to f are changed; "EPS.BIN" has none of them, so only the hash is
          // upper-cased.
          for (char& c : l) if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
          return l; }(),
     ChecksumVerdict::AllMatch, "", 0},
    {"main image altered", true, Line(kIni, "FWUPD.INI") + Line(kDamaged, "FW.BIN") + Line(kEpsImage, "EPS.BIN"),
     ChecksumVerdict::Mismatch, "FW.BIN", 0},
    {"secondary image altered", true, Line(kIni, "FWUPD.INI") + Line(kImage, "FW.BIN") + Line(kImage, "EPS.BIN"),
     ChecksumVerdict::Mismatch, "EPS.BIN", 0},
    {"configuration file altered", true,
     Line(kIni + "REBOOT=NO\n", "FWUPD.INI") + Line(kImage, "FW.BIN") + Line(kEpsImage, "EPS.BIN"),
     ChecksumVerdict::Mismatch, "FWUPD.INI", 0},
    {"secondary image not listed", true, Line(kIni, "FWUPD.INI") + Line(kImage, "FW.BIN"),
     ChecksumVerdict::MissingEntry, "EPS.BIN", 0},
    {"configuration file not listed", true, Line(kImage, "FW.BIN") + Line(kEpsImage, "EPS.BIN"),
     ChecksumVerdict::MissingEntry, "FWUPD.INI", 0},
    {"a name in another case is another file", true,
     Line(kIni, "FWUPD.INI") + Line(kImage, "fw.bin") + Line(kEpsImage, "EPS.BIN"),
     ChecksumVerdict::MissingEntry, "FW.BIN", 0},
    {"a name with a folder part is another file", true,
     Line(kIni, "FWUPD.INI") + Line(kImage, "./FW.BIN") + Line(kEpsImage, "EPS.BIN"),
     ChecksumVerdict::MissingEntry, "FW.BIN", 0},
    {"empty SHA256SUMS", true, "", ChecksumVerdict::MissingEntry, "FWUPD.INI", 0},
    {"a line with one blank", true, Line(kIni, "FWUPD.INI") + HashOf(kImage) + " FW.BIN\n",
     ChecksumVerdict::ListUnusable, "SHA256SUMS", 2},
    {"a short hash", true, Line(kIni, "FWUPD.INI") + HashOf(kImage).substr(1) + "  FW.BIN\n",
     ChecksumVerdict::ListUnusable, "SHA256SUMS", 2},
    {"a hash with a non-hexadecimal digit", true, "g" + HashOf(kIni).substr(1) + "  FWUPD.INI\n",
     ChecksumVerdict::ListUnusable, "SHA256SUMS", 1},
    {"a hash and no name", true, Line(kIni, "FWUPD.INI") + Line(kImage, "FW.BIN") + HashOf(kImage) + "  \n",
     ChecksumVerdict::ListUnusable, "SHA256SUMS", 3},
    {"BSD-style line", true, "SHA256 (FW.BIN) = " + HashOf(kImage) + "\n",
     ChecksumVerdict::ListUnusable, "SHA256SUMS", 1},
    {"one name listed twice with different hashes", true,
     Line(kIni, "FWUPD.INI") + Line(kImage, "FW.BIN") + Line(kDamaged, "FW.BIN") + Line(kEpsImage, "EPS.BIN"),
     ChecksumVerdict::ListUnusable, "SHA256SUMS", 3},
};
// clang-format on

class PackageChecksumTest : public ConfigTest,
                            public ::testing::WithParamInterface<ChecksumCase> {};

// Every row loads the same three files; only the list differs. MissingEntry names the first
// unlisted file in hashing order, so an empty list reports FWUPD.INI. Names match exactly, so
// "fw.bin" and "./FW.BIN" do not count as FW.BIN.
TEST_P(PackageChecksumTest, GivesItsVerdict) {
    const ChecksumCase& c = GetParam();
    files_.Add("FWUPD.INI", kIni);
    files_.Add("FW.BIN", kImage);
    files_.Add("EPS.BIN", kEpsImage);
    if (c.withList) files_.Add("SHA256SUMS", c.list);
    // The list is never consulted during the load, so the load succeeds in every row, including
    // those with a broken list.
    ASSERT_EQ(LoadConfiguration("FWUPD.INI"), kConfigOk);

    const ChecksumResult result = CheckPackageFiles(HashPackageFiles());
    EXPECT_EQ(result.Verdict, c.verdict);
    EXPECT_EQ(result.File, c.file);
    EXPECT_EQ(result.MalformedLine, c.malformedLine);
    EXPECT_EQ(files_.OpenHandleCount(), 0);
}

// Unlike CaseName in the image tests, this drops non-alphanumeric characters, so "main image
// altered" becomes "mainimagealtered".
INSTANTIATE_TEST_SUITE_P(Cases, PackageChecksumTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<ChecksumCase>& param) {
                             std::string name;
                             for (const char* p = param.param.name; *p != '\0'; ++p)
                                 if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
                             return name;
                         });

class PackageHashTest : public ConfigTest {};

TEST_F(PackageHashTest, HashesTheLoadedBytesAndTheWholeConfigurationFile) {
    // The image file is longer than the size the package names: only the bytes loaded
    // (and sent) are hashed. The configuration file is read again under the package's
    // rules, whole. The fallback name is the one reported when the profile's file is absent.
    files_.Add("zorvfirm.ini", kIni);
    files_.Add("FW.BIN", kImage + "trailing bytes never sent");
    files_.Add("EPS.BIN", kEpsImage);
    ASSERT_EQ(LoadConfiguration("FWUPD.INI"), kConfigOk);

    const std::vector<PackageFileHash> files = HashPackageFiles();
    // One entry each for the configuration, the main image and the secondary image, in that order.
    ASSERT_EQ(files.size(), 3u);
    EXPECT_EQ(files[0].Name, "zorvfirm.ini");
    EXPECT_EQ(files[0].Hex, HashOf(kIni));
    EXPECT_EQ(files[1].Name, "FW.BIN");
    EXPECT_EQ(files[1].Hex, HashOf(kImage));
    EXPECT_EQ(files[2].Name, "EPS.BIN");
    EXPECT_EQ(files[2].Hex, HashOf(kEpsImage));
}

TEST_F(PackageHashTest, AConfigurationFileThatCannotBeReadAgainHasNoHashAndRefuses) {
    files_.Add("FWUPD.INI", kIni);
    files_.Add("FW.BIN", kImage);
    files_.Add("EPS.BIN", kEpsImage);
    files_.Add("SHA256SUMS",
               Line(kIni, "FWUPD.INI") + Line(kImage, "FW.BIN") + Line(kEpsImage, "EPS.BIN"));
    ASSERT_EQ(LoadConfiguration("FWUPD.INI"), kConfigOk);
    // Set after the load, so loading succeeds and only the second read done by HashPackageFiles
    // fails, after 10 bytes.
    files_.FailReadsAfter("FWUPD.INI", 10);

    const std::vector<PackageFileHash> files = HashPackageFiles();
    ASSERT_FALSE(files.empty());
    // An empty Hex marks a file that could not be hashed. CheckPackageFiles reports it as
    // FileUnread even though the list holds the right digest.
    EXPECT_EQ(files[0].Hex, "");
    const ChecksumResult result = CheckPackageFiles(files);
    EXPECT_EQ(result.Verdict, ChecksumVerdict::FileUnread);
    EXPECT_EQ(result.File, "FWUPD.INI");
}

TEST_F(PackageHashTest, AnUnreadableListRefuses) {
    files_.Add("FWUPD.INI", kIni);
    files_.Add("FW.BIN", kImage);
    files_.Add("EPS.BIN", kEpsImage);
    files_.Add("SHA256SUMS",
               Line(kIni, "FWUPD.INI") + Line(kImage, "FW.BIN") + Line(kEpsImage, "EPS.BIN"));
    // The first line of the list is 64 + 2 + 9 + 1 = 76 bytes, so the read fails inside it. The
    // load still gives kConfigOk.
    files_.FailReadsAfter("SHA256SUMS", 70);
    ASSERT_EQ(LoadConfiguration("FWUPD.INI"), kConfigOk);

    const ChecksumResult result = CheckPackageFiles(HashPackageFiles());
    EXPECT_EQ(result.Verdict, ChecksumVerdict::ListUnusable);
    EXPECT_EQ(result.File, "SHA256SUMS");
    EXPECT_EQ(result.MalformedLine, 0);
}

}  // namespace
