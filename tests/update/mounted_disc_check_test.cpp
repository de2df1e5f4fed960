// A mounted disc in the selected drive refuses the update before any command reaches the
// drive; the mount table is asked by the drive's block node.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "config/program_values.h"
#include "config/update_config.h"
#include "platform/substitute/scripted_mounts.h"
#include "scsi/drive_entry.h"
#include "tests/update/update_rig.h"
#include "update/pre_update_checks.h"

namespace update_test {
namespace {

// The rig's bus with a block node for drive D:, as a real drive has.
class BusWithBlockNode final : public platform::DriveBus {
public:
    BusWithBlockNode(platform::DriveBus& bus, std::string node)
        : bus_(bus), node_(std::move(node)) {}
    uint32_t DriveType(char letter) override { return bus_.DriveType(letter); }
    platform::DriveHandle Open(char letter, bool readWrite) override {
        return bus_.Open(letter, readWrite);
    }
    bool QueryAlignmentMask(platform::DriveHandle handle, uint32_t* mask) override {
        return bus_.QueryAlignmentMask(handle, mask);
    }
    bool Send(platform::DriveHandle handle, platform::PassThroughBlock& block,
              uint32_t* systemError) override {
        return bus_.Send(handle, block, systemError);
    }
    void Close(platform::DriveHandle handle) override { bus_.Close(handle); }
    platform::DriveAttachment DescribeAttachment(char letter) override {
        platform::DriveAttachment attachment;
        if (letter == 'D') attachment.BlockNode = node_;
        return attachment;
    }

private:
    platform::DriveBus& bus_;
    const std::string node_;
};

struct MountCase {
    const char* name;
    std::string blockNode;    // the drive's; empty: none, as a simulated drive
    std::string mountedNode;  // the node a file system is mounted from; empty: none
    std::string mountPoint;
    bool japanese;
    std::string boxText;  // empty: no box, the update goes on
};

// clang-format off
const MountCase kCases[] = {
    {"NotMounted", "/dev/sr0", "", "", false, ""},
    {"AnotherDriveMounted", "/dev/sr0", "/dev/sr1", "/media/user/OTHER", false, ""},
    {"NoBlockNode", "", "", "", false, ""},
    {"Mounted", "/dev/sr0", "/dev/sr0", "/media/user/FW_DISC", false,
     "A disc in the drive is mounted at /media/user/FW_DISC. Unmount it (or eject it) and try again."},
    {"MountedWithBlanks", "/dev/sr0", "/dev/sr0", "/media/user/MY DISC 1", false,
     "A disc in the drive is mounted at /media/user/MY DISC 1. Unmount it (or eject it) and try again."},
    {"MountedJapanese", "/dev/sr0", "/dev/sr0", "/media/user/FW_DISC", true,
     "ドライブのディスクが /media/user/FW_DISC にマウントされています。アンマウント(またはディスクを取り出し)"
     "してから、もう一度実行して下さい。"},
};
// clang-format on

class MountedDiscCheckTest : public testing::TestWithParam<MountCase> {};

TEST_P(MountedDiscCheckTest, RefusesBeforeAnyCommand) {
    const MountCase& c = GetParam();
    UpdateRig rig(Transport::PassThrough, DefaultDrive());
    rig.UseImage(MakeImage(0x20000, "1.02"));
    // A board check that sends a command once the safety checks let the update go on.
    Config.PcbCheck = 9;
    Lcid = c.japanese ? kLcidJapanese : 1033;
    BusWithBlockNode bus(*platform::Platform().Drives, c.blockNode);
    platform::ScopedService drives(&platform::Services::Drives, &bus);
    platform::substitute::ScriptedMounts mounts;
    if (!c.mountedNode.empty()) mounts.Mount(c.mountedNode, c.mountPoint);
    platform::ScopedService scoped(&platform::Services::Mounts, &mounts);

    EXPECT_EQ(CheckBeforeUpdate(), c.boxText.empty());
    EXPECT_EQ(mounts.Asked(),
              c.blockNode.empty() ? std::vector<std::string>{} : std::vector{c.blockNode});
    const auto boxes = rig.messages.Boxes();
    if (c.boxText.empty()) {
        EXPECT_TRUE(boxes.empty());
        EXPECT_EQ(rig.Commands(), std::vector<std::string>{command::ReadBoardRecord()});
    } else {
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, c.boxText);
        EXPECT_EQ(boxes[0].title, "Error - Upgrade Program");
        EXPECT_EQ(boxes[0].icon, platform::MessageIcon::Stop);
        EXPECT_TRUE(rig.Commands().empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, MountedDiscCheckTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<MountCase>& param) {
                             return std::string(param.param.name);
                         });

}  // namespace
}  // namespace update_test
