// How a drive is attached, told from sysfs trees laid out as the kernel lays them out for
// each kind of connection.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/linux/sysfs_drive_bus.h"
#include "platform/linux/sysfs_drive_connection.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using platform::DriveAttachment;
using platform::DriveConnection;
using platform::linux_os::ReadDriveConnection;
using platform::linux_os::SysfsDriveBus;

struct Case {
    const char* name;
    // The drive's folder under devices/; empty: class/block/sr0 is a plain folder.
    std::string device;
    // A folder under devices/ (an ancestor of the drive's) and the driver bound to it.
    std::string driverFolder = "";
    std::string driver = "";
    // Folders above the sysfs root, whose names must not count.
    std::string above = "";
    DriveConnection expected;
};

std::ostream& operator<<(std::ostream& out, const Case& c) { return out << c.name; }

// clang-format off
const Case kCases[] = {
    {.name = "SataThroughLibata",
     .device = "pci0000:00/0000:00:1f.2/ata1/host0/target0:0:0/0:0:0:0",
     .driverFolder = "pci0000:00/0000:00:1f.2", .driver = "ahci",
     .expected = DriveConnection::SataAta},
    {.name = "SasHostAdapter",
     .device = "pci0000:00/0000:00:03.0/host0/port-0:0/end_device-0:0/target0:0:0/0:0:0:0",
     .driverFolder = "pci0000:00/0000:00:03.0", .driver = "mpt3sas",
     .expected = DriveConnection::ScsiSas},
    {.name = "ParallelScsiHostAdapter",
     .device = "pci0000:00/0000:00:05.0/host1/target1:0:3/1:0:3:0",
     .expected = DriveConnection::ScsiSas},
    {.name = "VirtioScsi",
     .device = "pci0000:00/0000:00:04.0/virtio1/host2/target2:0:0/2:0:0:0",
     .driverFolder = "pci0000:00/0000:00:04.0/virtio1", .driver = "virtio_scsi",
     .expected = DriveConnection::Virtio},
    {.name = "UsbStorageBridge",
     .device = "pci0000:00/0000:00:14.0/usb2/2-1/2-1:1.0/host6/target6:0:0/6:0:0:0",
     .driverFolder = "pci0000:00/0000:00:14.0/usb2/2-1/2-1:1.0", .driver = "usb-storage",
     .expected = DriveConnection::UsbBridge},
    // A controller on a platform bus: no usbN element on the way, only the interface's driver.
    {.name = "UasBridgeKnownByItsDriver",
     .device = "platform/xhci-hcd.0/bus-a/2-1/2-1:1.0/host3/target3:0:0/3:0:0:0",
     .driverFolder = "platform/xhci-hcd.0/bus-a/2-1/2-1:1.0", .driver = "uas",
     .expected = DriveConnection::UsbBridge},
    {.name = "UsbBusElementWithoutADriverLink",
     .device = "pci0000:00/0000:00:14.0/usb3/3-2/3-2:1.0/host7/target7:0:0/7:0:0:0",
     .expected = DriveConnection::UsbBridge},
    // A USB bridge that presents itself as an ATA device still is a USB bridge.
    {.name = "UsbBridgeBeforeAnAtaLookingElement",
     .device = "pci0000:00/0000:00:14.0/usb1/1-4/1-4:1.0/ata9/host9/target9:0:0/9:0:0:0",
     .expected = DriveConnection::UsbBridge},
    {.name = "NamesAboveTheSysfsRootDoNotCount",
     .device = "pci0000:00/0000:00:1f.2/ata2/host1/target1:0:0/1:0:0:0",
     .above = "usb1/virtio2", .expected = DriveConnection::SataAta},
    {.name = "ElementsThatOnlyBeginLikeABusDoNotCount",
     .device = "pci0000:00/usbhub/atapi/virtiox/hostx/0:0:0:0",
     .expected = DriveConnection::Unknown},
    {.name = "ABlockDeviceOutsideTheScsiLayer",
     .device = "virtual/block-x", .expected = DriveConnection::Unknown},
    {.name = "NoLinkIntoTheDeviceTree", .device = "", .expected = DriveConnection::Unknown},
};
// clang-format on

class DriveConnectionTree : public testing::TestWithParam<Case> {
protected:
    void SetUp() override {
        ASSERT_FALSE(folder_.Path().empty());
        const Case& c = GetParam();
        sys_ = folder_.Path() / c.above / "sys";
        const fs::path devices = sys_ / "devices";
        fs::create_directories(sys_ / "class" / "block");
        const fs::path link = sys_ / "class" / "block" / "sr0";
        if (c.device.empty()) {
            fs::create_directories(link / "device");
        } else {
            const fs::path block = devices / c.device / "block" / "sr0";
            fs::create_directories(block);
            fs::create_symlink(fs::relative(block, link.parent_path()), link);
            fs::create_directories(devices / c.device / "scsi_generic" / "sg2");
            fs::create_directory_symlink(devices / c.device, block / "device");
        }
        if (!c.driver.empty()) {
            const fs::path driver = sys_ / "bus" / "any" / "drivers" / c.driver;
            fs::create_directories(driver);
            fs::create_directory_symlink(driver, devices / c.driverFolder / "driver");
        }
    }
    test_support::TempFolder folder_{"zv_connection"};
    fs::path sys_;
};

TEST_P(DriveConnectionTree, TellsTheConnection) {
    EXPECT_EQ(ReadDriveConnection(sys_.string(), "sr0"), GetParam().expected);
}

// The bus reports the same connection with the drive's block and generic nodes.
TEST_P(DriveConnectionTree, TheBusReportsItWithTheNodes) {
    const Case& c = GetParam();
    SysfsDriveBus bus(sys_.string(), "/dev");
    const DriveAttachment attachment = bus.DescribeAttachment('D');
    EXPECT_EQ(attachment.Connection, c.expected);
    EXPECT_EQ(attachment.BlockNode, "/dev/sr0");
    EXPECT_EQ(attachment.GenericNode, c.device.empty() ? "" : "/dev/sg2");
    EXPECT_EQ(bus.DescribeAttachment('E').Connection, DriveConnection::Unknown);
    EXPECT_EQ(bus.DescribeAttachment('E').BlockNode, "");
}

// A drive the ASPI manager reaches is named by its SCSI generic node: the bus finds the same
// connection from it, and the block node beside it (for the mounted-disc check).
TEST_P(DriveConnectionTree, TheGenericNodeTellsTheSameAsTheLetter) {
    const Case& c = GetParam();
    if (c.device.empty()) GTEST_SKIP() << "no device folder to hold a generic node";
    const fs::path devices = sys_ / "devices";
    const fs::path generic = devices / c.device / "scsi_generic" / "sg2";
    fs::create_directory_symlink(devices / c.device, generic / "device");
    fs::create_directories(sys_ / "class" / "scsi_generic");
    fs::create_directory_symlink(generic, sys_ / "class" / "scsi_generic" / "sg2");
    SysfsDriveBus bus(sys_.string(), "/dev");
    const DriveAttachment attachment = bus.DescribeGenericNode("/dev/sg2");
    EXPECT_EQ(attachment.Connection, c.expected);
    EXPECT_EQ(attachment.BlockNode, "/dev/sr0");
    EXPECT_EQ(attachment.GenericNode, "/dev/sg2");
    // Without the sr driver there is no block node; the generic node's place still tells.
    fs::remove_all(devices / c.device / "block");
    const DriveAttachment alone = bus.DescribeGenericNode("/dev/sg2");
    EXPECT_EQ(alone.Connection, c.expected);
    EXPECT_EQ(alone.BlockNode, "");
    // A node that is not a generic one, or one sysfs does not know, tells nothing.
    EXPECT_EQ(bus.DescribeGenericNode("/dev/sr0").Connection, DriveConnection::Unknown);
    EXPECT_EQ(bus.DescribeGenericNode("/dev/sg9").Connection, DriveConnection::Unknown);
}

INSTANTIATE_TEST_SUITE_P(EachKind, DriveConnectionTree, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& param) {
                             return std::string(param.param.name);
                         });

TEST(DriveConnection, NoSysfsAtAllIsUnknown) {
    EXPECT_EQ(ReadDriveConnection("/nonexistent/zvfirm-sys", "sr0"), DriveConnection::Unknown);
}

}  // namespace
