// The revision read back after an update, through both transports to a simulated drive on
// virtual time: how long it waits for the drive, that it sends only commands that read, what
// it reads, and the sentence the monitors show for it.
#include "update/revision_read_back.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/update_config.h"
#include "scsi/drive_entry.h"
#include "sim/description.h"
#include "tests/update/update_rig.h"
#include "update/update_worker.h"

namespace {

using update_test::Transport;
using update_test::UpdateRig;

struct ReadBackCase {
    const char* name;
    const char* faults;  // description lines for the drive
    bool loaded;         // a disc in the drive (else the tray is closed without one)
    // Expected.
    std::optional<std::string> revision;
    // TEST UNIT READY commands the drive received; none: not counted (a vanished drive gets
    // no more on pass-through, where its node no longer opens).
    std::optional<size_t> readyChecks;
    size_t pauses;  // of kReadBackPollMs each
};

// clang-format off
const ReadBackCase kCases[] = {
    {"ready_with_a_disc", "", true, "1.00", 1, 0},
    // "No disc" comes from a drive that is up: nothing to wait for.
    {"ready_without_a_disc", "", false, "1.00", 1, 0},
    {"a_unit_attention_then_becoming_ready_then_ready",
     "fault = opcode 0x00 1 : sense 06/29/00\nfault = opcode 0x00 2 : sense 02/04/01\n",
     false, "1.00", 3, 2},
    // The limit: ten seconds of pauses, then INQUIRY all the same.
    {"never_ready", "fault = opcode 0x00 : sense 02/04/07\n", false, "1.00", 21, 20},
    {"inquiry_refused", "fault = opcode 0x12 : sense 05/24/00\n", false, std::nullopt, 1, 0},
    {"gone_from_its_bus", "fault = opcode 0x00 : vanish\n", false, std::nullopt, std::nullopt, 20},
};
// clang-format on

sim::DriveDescription DriveWith(const ReadBackCase& c) {
    sim::DriveDescription drive = update_test::DefaultDrive();
    drive.medium = c.loaded ? sim::Medium::Loaded : sim::Medium::Empty;
    std::vector<sim::DriveDescription> parsed;
    std::string error;
    EXPECT_TRUE(sim::ParseDescription(std::string("[drive]\n") + c.faults, "case", parsed, error))
        << error;
    if (!parsed.empty()) drive.faults = parsed[0].faults;
    return drive;
}

bool OnlyReads(const std::string& command) {
    return command.rfind("00 ", 0) == 0 || command.rfind("12 ", 0) == 0;
}

class RevisionReadBackTest : public ::testing::TestWithParam<Transport> {};

TEST_P(RevisionReadBackTest, WaitsForTheDriveAndSendsOnlyCommandsThatRead) {
    for (const ReadBackCase& c : kCases) {
        SCOPED_TRACE(c.name);
        UpdateRig rig(GetParam(), DriveWith(c));
        int tries = 0;
        const std::optional<std::string> revision =
            ReadRevisionBack(DriveTable[SelectedDrive], [&] { ++tries; });
        EXPECT_EQ(revision, c.revision);
        const std::vector<std::string> commands = rig.Commands();
        if (c.readyChecks) {
            EXPECT_EQ(
                std::count(commands.begin(), commands.end(), update_test::command::TestUnitReady()),
                static_cast<std::ptrdiff_t>(*c.readyChecks));
        }
        for (const std::string& command : commands) EXPECT_TRUE(OnlyReads(command)) << command;
        EXPECT_EQ(rig.Sleeps(), std::vector<uint32_t>(c.pauses, kReadBackPollMs));
        EXPECT_EQ(tries, static_cast<int>(c.pauses));
    }
}

// After a real update the drive reports the flashed image's revision; the read-back adds
// only commands that read after the update's own.
TEST_P(RevisionReadBackTest, ReadsTheFlashedRevisionAfterTheUpdate) {
    UpdateRig rig(GetParam(), update_test::DefaultDrive());
    rig.UseImage(update_test::MakeImage(4 * 8192, "1.02"));
    Config.BufferSize = 8192;
    Config.WaitSeconds = 3;
    CZVFUpdate().Run();
    ASSERT_EQ(rig.Drive().FlashCount(), 1u);
    const std::vector<std::string> update = rig.Commands();

    EXPECT_EQ(ReadRevisionBack(DriveTable[SelectedDrive]), "1.02");
    const std::vector<std::string> after = rig.Commands();
    ASSERT_GT(after.size(), update.size());
    EXPECT_TRUE(std::equal(update.begin(), update.end(), after.begin()));
    for (size_t i = update.size(); i < after.size(); ++i)
        EXPECT_TRUE(OnlyReads(after[i])) << after[i];
}

INSTANTIATE_TEST_SUITE_P(Transports, RevisionReadBackTest,
                         ::testing::Values(Transport::PassThrough, Transport::Aspi),
                         [](const auto& param) {
                             return param.param == Transport::PassThrough ? "PassThrough" : "Aspi";
                         });

TEST(RevisionSentenceTest, SaysWhetherTheDriveReportsThePackagesVersion) {
    struct SentenceCase {
        std::optional<std::string> revision;
        const char* version;
        bool japanese;
        const char* sentence;
    };
    // clang-format off
    const SentenceCase kSentences[] = {
        {"1.02", "1.02", false, "The drive now reports firmware 1.02."},
        {"1.00", "1.02", false, "The drive still reports firmware 1.00. Many drives show the new "
                                "firmware only after a restart or a power cycle."},
        {"1.02", "1.02", true, "ドライブのファームウェアは 1.02 になりました。"},
        {"1.00", "1.02", true, "ドライブはまだファームウェア 1.00 を報告しています。多くのドライブは、"
                               "再起動または電源の入れ直しの後に新しいファームウェアを報告します。"},
        // A revision is compared whole, not as a number or a prefix.
        {"1.0", "1.02", false, "The drive still reports firmware 1.0. Many drives show the new "
                               "firmware only after a restart or a power cycle."},
        {std::nullopt, "1.02", false, "The drive did not report its firmware after the update."},
        {std::nullopt, "1.02", true, "更新後のドライブからファームウェアのバージョンを読み取れませんでした。"},
    };
    // clang-format on
    for (const SentenceCase& c : kSentences) {
        SCOPED_TRACE(c.sentence);
        EXPECT_EQ(RevisionSentence(c.revision, c.version, c.japanese), c.sentence);
    }
}

}  // namespace
