// The package's checksums held against what the update would send, before the package's
// own checks: a refusal shows one box in the language of the run and sends nothing.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "config/package_checksums.h"
#include "config/program_values.h"
#include "config/update_config.h"
#include "platform/substitute/memory_files.h"
#include "tests/update/update_rig.h"
#include "update/pre_update_checks.h"

namespace update_test {
namespace {

struct ChecksumCheckCase {
    const char* name;
    bool listed;   // FW.BIN has an entry
    bool altered;  // the entry's hash is of other bytes
    bool japanese;
    bool expected;
    std::string boxText;  // empty: no box
};

// clang-format off
const ChecksumCheckCase kCases[] = {
    {"Matching", true, false, false, true, ""},
    {"Altered", true, true, false, false,
     "The file FW.BIN does not match its checksum in SHA256SUMS. The package may have been altered or damaged; "
     "download it again."},
    {"AlteredJapanese", true, true, true, false,
     "ファイル FW.BIN が SHA256SUMS のチェックサムと一致しません。パッケージが改変されたか"
     "破損している可能性があります。もう一度ダウンロードして下さい。"},
    {"NotListed", false, false, false, false,
     "The file FW.BIN is not listed in SHA256SUMS. The package may have been altered or damaged; download it "
     "again."},
    {"NotListedJapanese", false, false, true, false,
     "ファイル FW.BIN は SHA256SUMS に記載されていません。パッケージが改変されたか"
     "破損している可能性があります。もう一度ダウンロードして下さい。"},
};
// clang-format on

class PackageChecksumCheckTest : public testing::TestWithParam<ChecksumCheckCase> {};

TEST_P(PackageChecksumCheckTest, RefusesBeforeAnyCommand) {
    const ChecksumCheckCase& c = GetParam();
    UpdateRig rig(Transport::PassThrough, DefaultDrive());
    std::vector<uint8_t> image = MakeImage(0x20000, "1.02");
    std::string hashed(image.begin(), image.end());
    if (c.altered) hashed[0x100] ^= 1;
    rig.UseImage(std::move(image));
    std::strcpy(Config.FirmwareFileName, "FW.BIN");
    // A board check that would send a command if the check let the update go on.
    Config.PcbCheck = 9;
    Lcid = c.japanese ? kLcidJapanese : 1033;

    platform::substitute::MemoryFiles files;
    files.Add("SHA256SUMS", c.listed ? Sha256Hex(hashed.data(), hashed.size()) + "  FW.BIN\n"
                                     : Sha256Hex("x", 1) + "  README\n");
    platform::ScopedService scoped(&platform::Services::Files, &files);

    EXPECT_EQ(CheckBeforeUpdate(), c.expected);
    const auto boxes = rig.messages.Boxes();
    if (c.boxText.empty()) {
        EXPECT_TRUE(boxes.empty());
        EXPECT_EQ(rig.Commands(), std::vector<std::string>{command::ReadBoardRecord()});
    } else {
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, c.boxText);
        EXPECT_EQ(boxes[0].title, "Error - Upgrade Program");
        EXPECT_EQ(boxes[0].icon, platform::MessageIcon::Stop);
        EXPECT_EQ(boxes[0].buttons, platform::MessageButtons::Ok);
        EXPECT_TRUE(rig.Commands().empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, PackageChecksumCheckTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<ChecksumCheckCase>& param) {
                             return std::string(param.param.name);
                         });

}  // namespace
}  // namespace update_test
