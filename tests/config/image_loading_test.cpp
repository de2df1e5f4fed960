/*
 * Checks how LoadConfiguration reads the main and secondary firmware images that a configuration
 * names, using the ConfigTest fixture's in-memory files_ to supply FW.BIN and EPS.BIN. The fixture
 * also records which names were requested and how many handles are still open. Each test builds a
 * configuration with Ini, loads it with Load, then checks the result code and Config's sizes,
 * buffers, contents and alignment. The kImageCases table runs the error paths, and each row also
 * lists files that must never have been requested, which shows which checks come before any image
 * is opened. Tests that load twice call ReleaseMainImage and ResetUpdateConfig(2) between the
 * loads.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>
#include <vector>

#include "config/image_buffers.h"
#include "config/load_configuration.h"
#include "config/main_image.h"
#include "config_fixture.h"

namespace {

// A package whose identity comes from the configuration file, so that only the images
// decide the outcome.
std::string Ini(const std::string& upgradeLines, const std::string& optionLines = "") {
    // upgradeLines is placed inside [UPGRADEINFORMATION] after FIRMWAREFILENAME, and optionLines
    // after [OPTION]. Both are joined exactly as given, so each line passed must end in "\n".
    return "[UPGRADEINFORMATION]\nINQUIRY=ZORVANT CDRW;\nVERSION=1.00\nFIRMWAREFILENAME=FW.BIN\n" +
           upgradeLines + "[OPTION]\n" + optionLines;
}

class ImageLoadingTest : public ConfigTest {
protected:
    // Returns the loader's code unchanged, so tests compare it directly with the kConfig
    // constants.
    uint8_t Load(const std::string& ini) {
        files_.Add("FWUPD.INI", ini);
        return LoadConfiguration("FWUPD.INI");
    }
};

// A kind with a nonzero default gives an image size without FIRMWAREFILESIZE; the tests below get
// 0x80000 from USE CDR CAUTION and 0x20000 from USE CDROM CAUTION.
TEST_F(ImageLoadingTest, DefaultFirmwareSizesFollowTheCautionKind) {
    EXPECT_EQ(DefaultFirmwareSize(0), 0u);
    EXPECT_EQ(DefaultFirmwareSize(1), 0x80000u);
    EXPECT_EQ(DefaultFirmwareSize(2), 0x80000u);
    EXPECT_EQ(DefaultFirmwareSize(3), 0x20000u);
    EXPECT_EQ(DefaultFirmwareSize(4), 0u);
}

TEST_F(ImageLoadingTest, AnImageOfTheDefaultSizeLoadsWhole) {
    const std::string image = PatternImage(0x80000);
    files_.Add("FW.BIN", image);
    EXPECT_EQ(Load(Ini("", "USE CDR CAUTION=YES\n")), kConfigOk);
    // ASSERT rather than EXPECT, so that a wrong size or null buffer stops the test before the
    // comparison reads through Config.Image.
    ASSERT_EQ(Config.FirmwareSize, 0x80000u);
    ASSERT_NE(Config.Image, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(Config.Image), Config.FirmwareSize), image);
    // Its chunks go to the drive straight from here, which needs a page-aligned start.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(Config.Image) % kImageAlignment, 0u);
    // No EPS lines are configured, so no secondary buffer exists.
    EXPECT_EQ(Config.EpsImage, nullptr);
    EXPECT_EQ(files_.OpenHandleCount(), 0);
}

// A 0x1FFFF-byte file under a 0x20000 size still gets a full 0x20000 buffer: the bytes present are
// copied and the missing last byte reads as 0.
TEST_F(ImageLoadingTest, AnImageOneByteShortOfTheSizeGives12AndLeavesTheRestZero) {
    const std::string image = PatternImage(0x20000 - 1);
    files_.Add("FW.BIN", image);
    EXPECT_EQ(Load(Ini("", "USE CDROM CAUTION=YES\n")), kConfigImageTooShort);
    ASSERT_EQ(Config.FirmwareSize, 0x20000u);
    ASSERT_NE(Config.Image, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(Config.Image), image.size()), image);
    EXPECT_EQ(Config.Image[0x20000 - 1], 0);
    EXPECT_EQ(files_.OpenHandleCount(), 0);
}

TEST_F(ImageLoadingTest, OnlyTheFirstFirmwareSizeBytesOfALongerFileAreTaken) {
    // 1500 is neither a multiple of the 1024-byte pieces nor of the chunk size.
    const std::string image = PatternImage(5000);
    files_.Add("FW.BIN", image);
    EXPECT_EQ(Load(Ini("FIRMWAREFILESIZE=1500\nBUFFERSIZE=1000\n")), kConfigOk);
    // Only the first 1500 of the file's 5000 bytes are compared; the other 3500 are never loaded.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(Config.Image), 1500),
              image.substr(0, 1500));
    EXPECT_EQ(Config.BufferSize, 1000u);  // kept although 1500 is no multiple of it
}

TEST_F(ImageLoadingTest, ShortReadsAreCollectedUntilTheBufferIsFull) {
    const std::string image = PatternImage(0x20000);
    files_.Add("FW.BIN", image);
    // Each read returns at most 333 bytes, so 131072 bytes take 393 full reads (130869 bytes) plus
    // one of 203. The buffer matches only if the loader keeps reading until FirmwareSize is
    // reached.
    files_.SetMaxReadSize(333);
    EXPECT_EQ(Load(Ini("FIRMWAREFILESIZE=131072\n")), kConfigOk);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(Config.Image), Config.FirmwareSize), image);
}

// 0x1000000 bytes loads; the table row at 16777217 gives kConfigNoMemory.
TEST_F(ImageLoadingTest, AnImageOfSixteenMebibytesIsTheLargestAccepted) {
    files_.Add("FW.BIN", PatternImage(0x1000000));
    EXPECT_EQ(Load(Ini("FIRMWAREFILESIZE=16777216\n")), kConfigOk);
    EXPECT_EQ(Config.FirmwareSize, 0x1000000u);
}

// A configuration and what it must give, with the names that must not have been asked for.
struct ImageCase {
    const char* name;
    std::string ini;
    std::string image;  // FW.BIN, when not empty
    std::string eps;    // EPS.BIN, when not empty
    uint8_t code;
    std::vector<std::string> notOpened;
};

class ImageCaseTest : public ImageLoadingTest, public ::testing::WithParamInterface<ImageCase> {};

TEST_P(ImageCaseTest, GivesItsCode) {
    const ImageCase& c = GetParam();
    if (!c.image.empty()) files_.Add("FW.BIN", c.image);
    if (!c.eps.empty()) files_.Add("EPS.BIN", c.eps);
    EXPECT_EQ(Load(c.ini), c.code);
    // Streaming the name into the failure message shows which file was requested.
    for (const std::string& name : c.notOpened) EXPECT_FALSE(files_.WasRequested(name)) << name;
    EXPECT_EQ(files_.OpenHandleCount(), 0);
}

// kImage is 131072 bytes, exactly the FIRMWAREFILESIZE most rows give, so "short image" at 131073
// misses by one byte. Rows that list FW.BIN in notOpened fail before the image is opened. A size
// of 8192 loads while 4096 gives kConfigBadChunkSize.
const std::string kImage = PatternImage(0x20000);
const std::string kEpsImage = PatternImage(0x10000);
// Appended after FIRMWAREFILESIZE inside [UPGRADEINFORMATION]; with no EPS size given, the test at
// the end expects the 0x10000 default.
const std::string kEps = "EPS FIRMWAREFILENAME=EPS.BIN\nEPS VERSION=E1.00\n";

// clang-format off
const ImageCase kImageCases[] = {
    {"no size and a DVD caution", Ini("", "USE DVDRW CAUTION=YES\n"), kImage, "", kConfigNoFirmwareSize, {"FW.BIN"}},
    {"no size and no caution", Ini(""), kImage, "", kConfigNoFirmwareSize, {"FW.BIN"}},
    {"hexadecimal size and no caution", Ini("FIRMWAREFILESIZE=0x20000\n"), kImage, "", kConfigNoFirmwareSize,
     {"FW.BIN"}},
    {"chunk size 0", Ini("FIRMWAREFILESIZE=131072\nBUFFERSIZE=0\n"), kImage, "", kConfigBadChunkSize, {"FW.BIN"}},
    {"chunk size without digits", Ini("FIRMWAREFILESIZE=131072\nBUFFERSIZE=big\n"), kImage, "", kConfigBadChunkSize,
     {"FW.BIN"}},
    {"image smaller than one chunk", Ini("FIRMWAREFILESIZE=4096\n"), kImage, "", kConfigBadChunkSize, {"FW.BIN"}},
    {"default image smaller than a huge chunk", Ini("BUFFERSIZE=-1\n", "USE CDR CAUTION=YES\n"), kImage, "",
     kConfigBadChunkSize, {"FW.BIN"}},
    {"chunk of 16 MiB, beyond a 24-bit length", Ini("FIRMWAREFILESIZE=16777216\nBUFFERSIZE=16777216\n"), kImage,
     "", kConfigBadChunkSize, {"FW.BIN"}},
    {"image of exactly one chunk", Ini("FIRMWAREFILESIZE=8192\n"), kImage, "", kConfigOk, {}},
    {"negative image size", Ini("FIRMWAREFILESIZE=-1\n"), kImage, "", kConfigNoMemory, {"FW.BIN"}},
    {"image one byte above 16 MiB", Ini("FIRMWAREFILESIZE=16777217\n"), kImage, "", kConfigNoMemory, {"FW.BIN"}},
    {"missing image, missing EPS image", Ini("FIRMWAREFILESIZE=131072\n" + kEps), "", "", kConfigImageNotFound, {"EPS.BIN"}},
    {"short image", Ini("FIRMWAREFILESIZE=131073\n"), kImage, "", kConfigImageTooShort, {}},
    {"EPS named without EPS version", Ini("FIRMWAREFILESIZE=131072\nEPS FIRMWAREFILENAME=EPS.BIN\n"), kImage,
     kEpsImage, kConfigIdentityIncomplete, {"EPS.BIN"}},
    {"EPS version and size without EPS name", Ini("FIRMWAREFILESIZE=131072\nEPS VERSION=E1\nEPS FIRMWAREFILESIZE=-1\n"),
     kImage, "", kConfigOk, {"EPS.BIN"}},
    {"negative EPS size", Ini("FIRMWAREFILESIZE=131072\nEPS FIRMWAREFILESIZE=-1\n" + kEps), kImage, kEpsImage,
     kConfigNoMemory, {"EPS.BIN"}},
    {"missing EPS image", Ini("FIRMWAREFILESIZE=131072\n" + kEps), kImage, "", kConfigEpsNotFound, {}},
    {"short EPS image", Ini("FIRMWAREFILESIZE=131072\n" + kEps), kImage, kEpsImage.substr(1), kConfigEpsTooShort, {}},
    {"EPS image of a given size", Ini("FIRMWAREFILESIZE=131072\nEPS FIRMWAREFILESIZE=100\n" + kEps), kImage,
     kEpsImage, kConfigOk, {}},
};
// clang-format on

void PrintTo(const ImageCase& c, std::ostream* os) { *os << c.name; }

// Replaces each non-alphanumeric character with '_', since gtest names allow only letters, digits
// and underscores; "chunk size 0" becomes "chunk_size_0". The cast to unsigned char keeps isalnum
// defined for bytes above 127.
std::string CaseName(const ::testing::TestParamInfo<ImageCase>& info) {
    std::string name;
    for (const char* p = info.param.name; *p != '\0'; ++p)
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Codes, ImageCaseTest, ::testing::ValuesIn(kImageCases), CaseName);

// Reads of FW.BIN fail after 3000 of its 131072 bytes. EPS.BIN is never requested, so a failed
// main read ends the load before the secondary image.
TEST_F(ImageLoadingTest, AFailingReadGives11ForTheMainImageAnd21ForTheEpsImage) {
    files_.Add("FW.BIN", kImage);
    files_.FailReadsAfter("FW.BIN", 3000);
    EXPECT_EQ(Load(Ini("FIRMWAREFILESIZE=131072\n" + kEps)), kConfigImageReadFailed);
    EXPECT_FALSE(files_.WasRequested("EPS.BIN"));
    EXPECT_EQ(files_.OpenHandleCount(), 0);

    // Frees the first load's buffer and resets Config, so the second load starts from the same
    // state as a fresh test.
    ReleaseMainImage();
    ResetUpdateConfig(2);
    files_.Add("FW.BIN", kImage);
    files_.Add("EPS.BIN", kEpsImage);
    // A limit of 0 makes the very first read of EPS.BIN fail while FW.BIN loads whole.
    files_.FailReadsAfter("EPS.BIN", 0);
    EXPECT_EQ(Load(Ini("FIRMWAREFILESIZE=131072\n" + kEps)), kConfigEpsReadFailed);
    EXPECT_EQ(files_.OpenHandleCount(), 0);
}

// Reads fail only past byte 131072, and the loader stops at FirmwareSize, so it never reaches the
// failing read.
TEST_F(ImageLoadingTest, AFailingReadAfterTheWholeSizeIsNoError) {
    files_.Add("FW.BIN", kImage + "trailing");
    files_.FailReadsAfter("FW.BIN", kImage.size());
    EXPECT_EQ(Load(Ini("FIRMWAREFILESIZE=131072\n")), kConfigOk);
}

// The EPS file is 0x10004 bytes; with no EPS size given, only the default 0x10000 is loaded.
TEST_F(ImageLoadingTest, TheEpsImageGetsItsDefaultSizeAndFirstBytes) {
    files_.Add("FW.BIN", kImage);
    files_.Add("EPS.BIN", kEpsImage + "more");
    EXPECT_EQ(Load(Ini("FIRMWAREFILESIZE=131072\n" + kEps)), kConfigOk);
    ASSERT_EQ(Config.EpsSize, 0x10000u);
    ASSERT_NE(Config.EpsImage, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(Config.EpsImage), Config.EpsSize),
              kEpsImage);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(Config.EpsImage) % kImageAlignment, 0u);
    EXPECT_EQ(Text(Config.EpsVersion), "E1.00");

    // Each release also sets its pointer back to null, which is checked for both images.
    ReleaseEpsImage();
    EXPECT_EQ(Config.EpsImage, nullptr);
    ReleaseMainImage();
    EXPECT_EQ(Config.Image, nullptr);
}

// An empty file counts as too short, not as missing.
TEST_F(ImageLoadingTest, AnEmptyImageFileIsTooShort) {
    files_.Add("FW.BIN", "");
    EXPECT_EQ(Load(Ini("FIRMWAREFILESIZE=131072\n")), kConfigImageTooShort);
}

// A folder under the image's name gives the not-found code, not a read failure.
TEST_F(ImageLoadingTest, AFolderNamedAsImageIsNotFound) {
    files_.AddFolder("FW.BIN");
    EXPECT_EQ(Load(Ini("FIRMWAREFILESIZE=131072\n")), kConfigImageNotFound);
}

}  // namespace
