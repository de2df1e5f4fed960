// Holding a drive for this process alone: the program that holds a node, found in a /proc
// tree, and what the sysfs bus opens while it holds a drive.
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/linux/node_holders.h"
#include "platform/linux/sysfs_drive_bus.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using platform::linux_os::FindNodeHolder;
using platform::linux_os::NodeHolder;
using platform::linux_os::SysfsDriveBus;

void WriteFile(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

// One process of a fake /proc: its id, its command name and what its descriptors name.
struct Process {
    int pid;
    std::string comm;
    std::vector<std::string> open;
};

struct HolderCase {
    const char* name;
    std::vector<Process> processes;
    int ownPid;
    int expectedPid;
    std::string expectedName;
};

// clang-format off
const HolderCase kHolderCases[] = {
    {"NobodyHasItOpen", {{10, "bash", {"/dev/pts/0", "/dev/sg2"}}}, 1, 0, ""},
    {"TheProcessThatHasItOpen",
     {{10, "bash", {"/dev/pts/0"}}, {42, "cdrecord", {"/dev/null", "/dev/sg1"}}}, 1, 42, "cdrecord"},
    {"ThisProcessItselfIsNoOtherProgram",
     {{7, "zvfirm", {"/dev/sg1"}}, {8, "k3b", {"/dev/sg1"}}}, 7, 8, "k3b"},
    // Ids compared as numbers: 9 before 10, whatever order the folder lists them in.
    {"TheLowestIdFirst", {{10, "wodim", {"/dev/sg1"}}, {9, "zvfirm", {"/dev/sg1"}}}, 1, 9, "zvfirm"},
    {"TheBlockNodeIsAnotherNode", {{10, "udisksd", {"/dev/sr0"}}}, 1, 0, ""},
};
// clang-format on

class NodeHolderTest : public testing::TestWithParam<HolderCase> {};

TEST_P(NodeHolderTest, FindsTheOtherProcess) {
    test_support::TempFolder folder("zv_proc");
    ASSERT_FALSE(folder.Path().empty());
    const fs::path proc = folder.Path() / "proc";
    // Entries that are no process.
    WriteFile(proc / "self" / "comm", "self\n");
    WriteFile(proc / "cpuinfo", "");
    for (const Process& process : GetParam().processes) {
        const fs::path dir = proc / std::to_string(process.pid);
        WriteFile(dir / "comm", process.comm + "\n");
        fs::create_directories(dir / "fd");
        for (size_t i = 0; i < process.open.size(); ++i)
            fs::create_symlink(process.open[i], dir / "fd" / std::to_string(i + 3));
    }
    const NodeHolder holder = FindNodeHolder(proc.string(), "/dev/sg1", GetParam().ownPid);
    EXPECT_EQ(holder.Pid, GetParam().expectedPid);
    EXPECT_EQ(holder.Name, GetParam().expectedName);
}

INSTANTIATE_TEST_SUITE_P(Cases, NodeHolderTest, testing::ValuesIn(kHolderCases),
                         [](const testing::TestParamInfo<HolderCase>& param) {
                             return std::string(param.param.name);
                         });

// Against the real /proc: a descriptor this test opens is found for a child process that
// looks, and not for the test itself.
TEST(NodeHolder, TheRealProcShowsThisProcessToOthers) {
    test_support::TempFolder folder("zv_holder");
    ASSERT_FALSE(folder.Path().empty());
    const fs::path file = folder.Path() / "node";
    WriteFile(file, "");
    const int descriptor = open(file.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(descriptor, 0);
    EXPECT_EQ(FindNodeHolder("/proc", file.string(), getpid()).Pid, 0);
    const NodeHolder seen = FindNodeHolder("/proc", file.string(), 0);
    EXPECT_EQ(seen.Pid, getpid());
    EXPECT_FALSE(seen.Name.empty());
    close(descriptor);
    EXPECT_EQ(FindNodeHolder("/proc", file.string(), 0).Pid, 0);
}

// Descriptors of this process open on `path`.
int OpenCount(const fs::path& path) {
    int count = 0;
    for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        if (fs::read_symlink(entry.path(), error) == path) ++count;
    }
    return count;
}

// The sysfs bus holds a drive by its generic node and sends every command of the hold
// through it; a drive with only a block node is not held (its O_EXCL keeps nothing out).
// The nodes here are plain files, which open with O_EXCL as they would without it.
TEST(SysfsHold, CommandsGoThroughTheHeldNodeUntilItIsLetGo) {
    test_support::TempFolder folder("zv_hold");
    ASSERT_FALSE(folder.Path().empty());
    const fs::path sys = folder.Path() / "sys", dev = folder.Path() / "dev";
    WriteFile(sys / "class/block/sr0/device/scsi_generic/sg3/dev", "21:3\n");
    WriteFile(sys / "class/block/sr1/queue/dma_alignment", "511\n");
    WriteFile(dev / "sg3", "");
    WriteFile(dev / "sr1", "");
    SysfsDriveBus bus(sys.string(), dev.string(), (folder.Path() / "proc").string());

    EXPECT_FALSE(bus.HoldExclusive('D').Refused);
    EXPECT_EQ(OpenCount(dev / "sg3"), 1);
    EXPECT_FALSE(bus.HoldExclusive('d').Refused);  // held already: nothing more is opened
    EXPECT_EQ(OpenCount(dev / "sg3"), 1);
    const platform::DriveHandle handle = bus.Open('D', true);
    ASSERT_NE(handle, platform::kInvalidDrive);
    EXPECT_EQ(OpenCount(dev / "sg3"), 2);
    // A copy of the held descriptor: the same open file, so the same access mode and flags.
    EXPECT_EQ(fcntl(handle, F_GETFL) & O_ACCMODE, O_RDWR);
    bus.Close(handle);
    EXPECT_EQ(OpenCount(dev / "sg3"), 1);
    bus.ReleaseExclusive('D');
    EXPECT_EQ(OpenCount(dev / "sg3"), 0);
    // After the hold the drive opens as before, for reading alone too.
    const platform::DriveHandle reading = bus.Open('D', false);
    ASSERT_NE(reading, platform::kInvalidDrive);
    EXPECT_EQ(fcntl(reading, F_GETFL) & O_ACCMODE, O_RDONLY);
    bus.Close(reading);

    EXPECT_FALSE(bus.HoldExclusive('E').Refused);
    EXPECT_EQ(OpenCount(dev / "sr1"), 0);
    EXPECT_FALSE(bus.HoldExclusive('F').Refused);  // no such drive
    bus.ReleaseExclusive('E');
}

}  // namespace
