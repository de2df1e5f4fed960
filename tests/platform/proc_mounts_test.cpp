// The mount table read from mountinfo: lines matched by the device number, mount points
// with the kernel's escapes undone.
#include <gtest/gtest.h>

#include <string>

#include "platform/linux/proc_mounts.h"
#include "tests/support/temp_folder.h"

namespace {

using platform::linux_os::FindMountPoint;
using platform::linux_os::ProcMountTable;
using platform::linux_os::UnescapeMountField;

// A mountinfo text as the kernel writes it: the root file system, a disc in sr0 (11:0)
// mounted where the desktop mounts it, and a second file system that 11:10 carries, whose
// number shares a prefix with 11:1.
const std::string kMountinfo =
    "22 1 8:2 / / rw,relatime shared:1 - ext4 /dev/sda2 rw\n"
    "25 22 0:5 / /dev rw,nosuid shared:2 - devtmpfs udev rw\n"
    "97 22 11:0 / /media/user/FW\\040DISC rw,nosuid,nodev shared:48 - iso9660 /dev/sr0 ro\n"
    "98 22 11:10 / /mnt/ten rw shared:49 - udf /dev/sr10 ro\n";

TEST(UnescapeMountFieldTest, TurnsOctalEscapesBack) {
    const struct {
        std::string field, expected;
    } cases[] = {
        {"/media/user/DISC", "/media/user/DISC"},
        {"/media/user/MY\\040DISC", "/media/user/MY DISC"},
        {"/mnt/a\\011b\\012c\\134d", "/mnt/a\tb\nc\\d"},
        {"/mnt/\\04", "/mnt/\\04"},    // too short for an escape: kept
        {"/mnt/\\09x", "/mnt/\\09x"},  // not octal: kept
        {"/mnt/end\\", "/mnt/end\\"},
    };
    for (const auto& c : cases) EXPECT_EQ(UnescapeMountField(c.field), c.expected) << c.field;
}

TEST(FindMountPointTest, MatchesTheDeviceNumberWhole) {
    const struct {
        unsigned major, minor;
        std::string expected;
    } cases[] = {
        {11, 0, "/media/user/FW DISC"},
        {11, 10, "/mnt/ten"},
        {11, 1, ""},  // not 11:10
        {1, 1, ""},   // not 11:10 either
        {8, 2, "/"},
        {11, 2, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FindMountPoint(kMountinfo, c.major, c.minor), c.expected)
            << c.major << ":" << c.minor;
}

TEST(FindMountPointTest, SkipsLinesNotInMountinfosShape) {
    EXPECT_EQ(FindMountPoint("garbage\n11:0 /x\n97 22 11:0 /\n", 11, 0), "");
    EXPECT_EQ(FindMountPoint("97 22 x:0 / /a rw - t s rw\n97 22 11:0 / /b rw - t s rw", 11, 0),
              "/b");
    EXPECT_EQ(FindMountPoint("", 11, 0), "");
}

TEST(ProcMountTableTest, ReadsTheMountinfoFile) {
    test_support::TempFolder temp("zvfirm-mounts");
    ASSERT_FALSE(temp.Path().empty());
    ProcMountTable table(temp.Write("mountinfo", kMountinfo).string());
    EXPECT_EQ(table.MountPointOfDevice(11, 0), "/media/user/FW DISC");
    EXPECT_EQ(table.MountPointOfDevice(11, 3), "");
    // A node that is no block device carries no file system mountinfo could name.
    EXPECT_EQ(table.MountPointOf("/dev/null"), "");
    EXPECT_EQ(table.MountPointOf((temp.Path() / "mountinfo").string()), "");
    EXPECT_EQ(table.MountPointOf("/nonexistent/sr0"), "");
    EXPECT_EQ(table.MountPointOf(""), "");

    ProcMountTable missing((temp.Path() / "no-such-file").string());
    EXPECT_EQ(missing.MountPointOfDevice(11, 0), "");
}

}  // namespace
