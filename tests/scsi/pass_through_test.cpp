/*
 * Tests the pass-through transport, which turns a command block, a buffer and direction flags into
 * one request on the drive bus and reports the outcome as a result code and in the shared status
 * record behind CommandStatus. A ScriptedDriveBus installed as the Drives service records the
 * opens, alignment queries, requests and closes, and answers from queued replies, so each test
 * checks both what went out and what came back. Table-driven suites cover command length,
 * direction and time-out, aligned copies of outgoing data, and how answers map onto result codes
 * and record fields. A child process with a capped address space checks the out-of-memory path,
 * and a last group runs the transport against simulated drive models and the failure text.
 */
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/platform.h"
#include "platform/substitute/scripted_drive_bus.h"
#include "scsi/aligned_buffer.h"
#include "scsi/command_status.h"
#include "scsi/drive_entry.h"
#include "scsi/failure_text.h"
#include "scsi/pass_through_transport.h"
#include "sim/description.h"
#include "sim/sim_drive.h"
#include "sim/simulated_drive_bus.h"

namespace {

using platform::substitute::ScriptedDriveBus;
using Answer = ScriptedDriveBus::Answer;

// Fixed-format sense data with the given key byte, ASC and ASCQ, 18 bytes long.
std::vector<uint8_t> Sense(uint8_t keyByte, uint8_t asc, uint8_t ascq) {
    // Byte 7, the additional length, is 10, making the block 18 bytes; the 0xEE bytes at 14 and 15
    // make any copy past the 14 kept bytes visible in OutcomeTest.
    std::vector<uint8_t> sense(18, 0);
    sense[0] = 0x70;
    sense[2] = keyByte;
    sense[7] = 10;
    sense[12] = asc;
    sense[13] = ascq;
    sense[14] = 0xEE;  // beyond what the status record keeps
    sense[15] = 0xEE;
    return sense;
}

// Each test talks to drive D on a ScriptedDriveBus; bus_ is declared before scoped_, so the
// service is restored before the bus it points to is destroyed.
class PassThroughTest : public ::testing::Test {
protected:
    void SetUp() override {
        bus_.SetDrive('D', {});
        scoped_.emplace(&platform::Services::Drives, &bus_);
        entry_ = DriveEntry{};
        entry_.DriveLetter[0] = 'D';
    }
    void TearDown() override {
        // Every path that opened the drive closes it again.
        EXPECT_EQ(bus_.OpenHandleCount(), 0);
    }

    ScsiResult Send(const std::vector<uint8_t>& cdbBytes, uint8_t cdbLength, uint8_t flags,
                    uint8_t* buffer = nullptr, uint32_t length = 0) {
        // A zeroed 12-byte block, so bytes past cdbBytes are zero; cdbBytes must hold at most 12
        // bytes.
        uint8_t cdb[12] = {};
        std::memcpy(cdb, cdbBytes.data(), cdbBytes.size());
        return PassThroughExecute(entry_, buffer, length, cdb, cdbLength, flags);
    }
    ScsiResult TestUnitReady() { return Send({0x00}, 6, kDirNone); }

    // Callers use this only after a command that reached the bus.
    const ScriptedDriveBus::SentRequest& LastRequest() {
        EXPECT_FALSE(bus_.Requests().empty());
        return bus_.Requests().back();
    }

    ScriptedDriveBus bus_;
    std::optional<platform::ScopedService<platform::DriveBus>> scoped_;
    DriveEntry entry_{};
};

TEST_F(PassThroughTest, FillsTheRequestBlockAndOpensTheDriveByItsLetter) {
    entry_.DriveLetter[0] = 'F';
    bus_.SetDrive('F', {});
    // The temporary 36-byte vector lives until the end of the full expression, long enough for the
    // call to write into it.
    ASSERT_EQ(Send({0x12, 0, 0, 0, 36, 0}, 6, kDirIn, std::vector<uint8_t>(36).data(), 36), 0);

    ASSERT_EQ(bus_.Opens().size(), 1u);
    EXPECT_EQ(bus_.Opens()[0].letter, 'F');
    EXPECT_TRUE(bus_.Opens()[0].readWrite);
    EXPECT_EQ(bus_.AlignmentQueries().size(), 1u);
    const auto& sent = LastRequest();
    EXPECT_EQ(sent.handle, bus_.Opens()[0].handle);
    // The request block is 44 bytes and the sense buffer starts at offset 48, past the block and a
    // filler that must be zero; TargetId 1 with PathId and Lun 0 is what the transport fills in.
    EXPECT_EQ(sent.sptd.Length, 44);
    EXPECT_EQ(sent.sptd.ScsiStatus, 0);
    EXPECT_EQ(sent.sptd.PathId, 0);
    EXPECT_EQ(sent.sptd.TargetId, 1);
    EXPECT_EQ(sent.sptd.Lun, 0);
    EXPECT_EQ(sent.sptd.SenseInfoLength, 32);
    EXPECT_EQ(sent.sptd.SenseInfoOffset, 48u);
    EXPECT_EQ(sent.filler, 0u);
    // The sense buffer reaches the bus zeroed, so bytes left by an earlier answer cannot pass for
    // new sense.
    for (uint8_t byte : sent.senseBufferOnEntry) EXPECT_EQ(byte, 0);
    EXPECT_EQ(CommandStatus->SRB_Cmd, 0);  // never written by this transport
}

// Even when the open fails, the transport first points CommandStatus at its own record, and a
// later call reuses that same record.
TEST_F(PassThroughTest, PointsCommandStatusAtItsOwnRecordFirst) {
    CommandStatusRecord other{};
    CommandStatus = &other;
    bus_.SetDrive('D', {.openReadWriteFails = true, .openReadOnlyFails = true});
    EXPECT_EQ(TestUnitReady(), -1);
    EXPECT_NE(CommandStatus, &other);
    CommandStatusRecord* own = CommandStatus;

    bus_.SetDrive('D', {});
    CommandStatus = &other;
    EXPECT_EQ(TestUnitReady(), 0);
    EXPECT_EQ(CommandStatus, own);
}

// atapi goes into DriveEntry::Atapi; cdb and cdbLength are what the caller passes, expectedLength
// what must reach both the bus and the record.
struct CdbLengthCase {
    uint8_t atapi;
    std::vector<uint8_t> cdb;
    uint8_t cdbLength;
    uint8_t expectedLength;
};

class CdbLengthTest : public PassThroughTest,
                      public ::testing::WithParamInterface<CdbLengthCase> {};

TEST_P(CdbLengthTest, SendsTheLengthTheRuleGives) {
    const CdbLengthCase c = GetParam();
    entry_.Atapi = c.atapi;
    ASSERT_EQ(Send(c.cdb, c.cdbLength, kDirNone), 0);

    // Bytes past the caller's block up to expectedLength must be zero: a 6-byte TEST UNIT READY on
    // ATAPI goes out as its six bytes and six zeros.
    std::vector<uint8_t> expected(c.cdb);
    expected.resize(c.expectedLength, 0);
    const auto& sent = LastRequest();
    EXPECT_EQ(sent.sptd.CdbLength, c.expectedLength);
    EXPECT_EQ(sent.cdb, expected);
    for (size_t i = c.expectedLength; i < sizeof sent.sptd.Cdb; ++i) EXPECT_EQ(sent.sptd.Cdb[i], 0);
    EXPECT_EQ(CommandStatus->SRB_CDBLen, c.expectedLength);
    EXPECT_EQ(
        std::vector<uint8_t>(CommandStatus->CDBByte, CommandStatus->CDBByte + c.expectedLength),
        expected);
    // The record keeps the sent block too, with every byte after it cleared.
    for (size_t i = c.expectedLength; i < sizeof CommandStatus->CDBByte; ++i)
        EXPECT_EQ(CommandStatus->CDBByte[i], 0) << "CDBByte " << i;
}

INSTANTIATE_TEST_SUITE_P(Table, CdbLengthTest,
                         ::testing::Values(
                             // ATAPI: TEST UNIT READY goes out as 12 zero bytes.
                             CdbLengthCase{1, {0x00, 0, 0, 0, 0, 0}, 6, 12},
                             CdbLengthCase{1, {0x3B, 0x04, 0, 0, 0, 0, 0, 0x20, 0, 0}, 10, 12},
                             CdbLengthCase{1, {0xF5, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, 12, 12},
                             // Others: the builder's length, unchanged.
                             CdbLengthCase{0, {0x3B, 0x04, 0, 0, 0x10, 0, 0, 0x20, 0, 0}, 10, 10},
                             CdbLengthCase{0, {0x00, 0, 0, 0, 0, 0}, 6, 6},
                             CdbLengthCase{0, {0xF0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, 12, 12}));

// A 12-byte command followed by a 6-byte one shows that CDBByte is cleared as a whole, not just
// overwritten up to the new length.
TEST_F(PassThroughTest, AShorterCommandLeavesNoBytesOfTheLongerOneBefore) {
    ASSERT_EQ(Send({0xF5, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, 12, kDirNone), 0);
    ASSERT_EQ(Send({0x00}, 6, kDirNone), 0);
    for (uint8_t byte : CommandStatus->CDBByte) EXPECT_EQ(byte, 0);
    EXPECT_EQ(CommandStatus->SRB_CDBLen, 6);
}

struct DirectionCase {
    uint8_t flags;
    uint8_t opcode;
    uint8_t byte1;
    uint8_t dataIn;
    uint32_t timeout;
};

class DirectionTest : public PassThroughTest,
                      public ::testing::WithParamInterface<DirectionCase> {};

// Every row sends 16 bytes with a 10-byte block, so only the opcode, byte 1 and the flags vary.
TEST_P(DirectionTest, ChoosesDirectionAndTimeOut) {
    const DirectionCase c = GetParam();
    std::vector<uint8_t> data(16, 0x5A);
    ASSERT_EQ(Send({c.opcode, c.byte1, 0, 0, 0, 0, 0, 0, 16, 0}, 10, c.flags, data.data(), 16), 0);
    EXPECT_EQ(LastRequest().sptd.DataIn, c.dataIn);
    EXPECT_EQ(LastRequest().sptd.TimeOutValue, c.timeout);
    EXPECT_EQ(LastRequest().sptd.DataTransferLength, 16u);
}

// The 600 time-out needs opcode 0x3B and byte 1 exactly 0x05, whatever the direction; 0x25 and
// 0x85 share its low bits yet get 10.
INSTANTIATE_TEST_SUITE_P(Table, DirectionTest,
                         ::testing::Values(
                             // WRITE BUFFER download-and-save is the one long command.
                             DirectionCase{kDirOut, 0x3B, 0x05, platform::kDataOut, 600},
                             DirectionCase{kDirOut, 0x3B, 0x04, platform::kDataOut, 10},
                             DirectionCase{kDirOut, 0x3B, 0x25, platform::kDataOut, 10},
                             DirectionCase{kDirOut, 0x3B, 0x85, platform::kDataOut, 10},
                             DirectionCase{kDirIn, 0x3C, 0x05, platform::kDataIn, 10},
                             DirectionCase{kDirIn, 0x12, 0x00, platform::kDataIn, 10},
                             DirectionCase{kDirNone, 0x3B, 0x05, platform::kDataUnspecified, 600},
                             DirectionCase{kDirNone, 0x00, 0x00, platform::kDataUnspecified, 10},
                             // Only bits 0x08 and 0x10 count; both at once is no direction.
                             DirectionCase{kDirIn | kDirNone, 0x12, 0x00, platform::kDataIn, 10},
                             DirectionCase{kDirOut | kDirNone, 0x3B, 0x04, platform::kDataOut, 10},
                             DirectionCase{kDirIn | kDirOut, 0x12, 0x00, platform::kDataUnspecified,
                                           10}));

// Outgoing data at `shift` bytes past a page boundary, for an adapter asking for `mask`.
struct OutgoingCase {
    // Used as the instance name through the lambda below.
    const char* name;
    uint32_t mask;
    uint32_t shift;
    bool sentAsItIs;  // false: from an aligned copy
};

class OutgoingDataTest : public PassThroughTest,
                         public ::testing::WithParamInterface<OutgoingCase> {};

TEST_P(OutgoingDataTest, SendsAlignedDataAsItIsAndCopiesOnlyWhatIsNot) {
    const OutgoingCase c = GetParam();
    bus_.SetDrive('D', {.alignmentMask = c.mask});
    constexpr uint32_t kLength = 8192;
    // A mask of 4095 gives a page-aligned block, so data sits exactly shift bytes past the page
    // and the block is shift bytes longer to hold all 8192 bytes.
    uint8_t* page = AllocAligned(kLength + c.shift, 4095);
    ASSERT_NE(page, nullptr);
    uint8_t* data = page + c.shift;
    // The i / 251 term breaks the 256-byte period of i * 7, so a copy taken from the wrong offset
    // does not match by chance.
    for (uint32_t i = 0; i < kLength; ++i) data[i] = static_cast<uint8_t>(i * 7 + i / 251);
    const std::vector<uint8_t> original(data, data + kLength);

    // Bytes 6 to 8 of the block give the parameter list length 0x002000, which is 8192, matching
    // kLength.
    ASSERT_EQ(Send({0x3B, 0x05, 0, 0, 0, 0, 0, 0x20, 0x00, 0}, 10, kDirOut, data, kLength), 0);
    const auto& sent = LastRequest();
    if (c.sentAsItIs) {
        EXPECT_EQ(sent.sptd.DataBuffer, data) << "an aligned chunk is sent without a copy";
    } else {
        EXPECT_NE(sent.sptd.DataBuffer, data) << "an unaligned chunk is sent from a copy";
        // The copy must meet the same mask the bus reported.
        EXPECT_EQ(reinterpret_cast<uintptr_t>(sent.sptd.DataBuffer) & c.mask, 0u);
    }
    // dataOut is what the bus read from DataBuffer, so a copy must hold the caller's bytes
    // unchanged.
    EXPECT_EQ(sent.dataOut, original);
    EXPECT_EQ(std::vector<uint8_t>(data, data + kLength), original)
        << "the caller's data is never written";
    FreeAligned(page);
}

// A chunk goes as it is when address & mask is zero: with mask 5, shift 2 gives 2 & 5 = 0 and no
// copy, shift 4 gives 4 & 5 = 4 and a copy; with mask 511, shift 512 is aligned and shift 4 is
// not.
INSTANTIATE_TEST_SUITE_P(Table, OutgoingDataTest,
                         ::testing::Values(OutgoingCase{"NoAlignmentAsked", 0, 1, true},
                                           OutgoingCase{"WordAligned", 3, 0, true},
                                           OutgoingCase{"OffTheWord", 3, 1, false},
                                           OutgoingCase{"SectorAligned", 511, 512, true},
                                           OutgoingCase{"OffTheSector", 511, 4, false},
                                           OutgoingCase{"PageAligned", 4095, 0, true},
                                           OutgoingCase{"OffThePage", 4095, 512, false},
                                           // not of the form 2^k - 1: only its own bits count
                                           OutgoingCase{"OddMaskBitsClear", 5, 2, true},
                                           OutgoingCase{"OddMaskBitSet", 5, 4, false}),
                         [](const ::testing::TestParamInfo<OutgoingCase>& param) {
                             // A failing row is reported by its name.
                             return param.param.name;
                         });

// The query is still made once, but its failure leaves no mask, so the 4095 set for the drive does
// not force a copy of the vector's data.
TEST_F(PassThroughTest, AFailingCapabilityQueryStillSendsTheData) {
    bus_.SetDrive('D', {.alignmentQueryFails = true, .alignmentMask = 4095});
    std::vector<uint8_t> data = {1, 2, 3, 4, 5};
    ASSERT_EQ(Send({0x3B, 0x04, 0, 0, 0, 0, 0, 0, 5, 0}, 10, kDirOut, data.data(), 5), 0);
    EXPECT_EQ(bus_.AlignmentQueries().size(), 1u);
    EXPECT_EQ(LastRequest().dataOut, data);
    // No alignment is known, so there is nothing to copy for.
    EXPECT_EQ(LastRequest().sptd.DataBuffer, data.data());
}

// With kDirOut and length zero the transport still passes a non-null buffer, unlike a command
// without data, which sends null.
TEST_F(PassThroughTest, AnEmptyDataOutTransferIsSent) {
    bus_.SetDrive('D', {.alignmentMask = 4095});
    ASSERT_EQ(Send({0x3B, 0x04}, 10, kDirOut, nullptr, 0), 0);
    EXPECT_NE(LastRequest().sptd.DataBuffer, nullptr);
    EXPECT_EQ(LastRequest().sptd.DataTransferLength, 0u);
    EXPECT_TRUE(LastRequest().dataOut.empty());
}

// Incoming data is never copied: the bus writes straight into the caller's unaligned buffer
// although the drive asks for page alignment.
TEST_F(PassThroughTest, DataInLandsInTheCallersBufferWhateverTheAlignment) {
    bus_.SetDrive('D', {.alignmentMask = 4095});
    std::vector<uint8_t> inquiry(36);
    for (size_t i = 0; i < inquiry.size(); ++i) inquiry[i] = static_cast<uint8_t>(0x40 + i);
    bus_.QueueAnswer(Answer().Data(inquiry));

    std::vector<uint8_t> storage(40, 0);
    uint8_t* unaligned = storage.data() + 1;
    ASSERT_EQ(Send({0x12, 0, 0, 0, 36, 0}, 6, kDirIn, unaligned, 36), 0);
    EXPECT_EQ(LastRequest().sptd.DataBuffer, unaligned);
    EXPECT_EQ(std::vector<uint8_t>(unaligned, unaligned + 36), inquiry);
    // The zero bytes at offsets 0 and 37 bracket the 36 bytes written at offset 1, so an overrun
    // on either side fails.
    EXPECT_EQ(storage[0], 0);
    EXPECT_EQ(storage[37], 0);
}

TEST_F(PassThroughTest, ACommandWithoutDataSendsTheNullBuffer) {
    ASSERT_EQ(TestUnitReady(), 0);
    EXPECT_EQ(LastRequest().sptd.DataIn, platform::kDataUnspecified);
    EXPECT_EQ(LastRequest().sptd.DataTransferLength, 0u);
    EXPECT_EQ(LastRequest().sptd.DataBuffer, nullptr);
}

// After the read-write open fails a read-only open follows; the request goes on that second handle
// and only it is closed.
TEST_F(PassThroughTest, FallsBackToReadOnlyAccess) {
    bus_.SetDrive('D', {.openReadWriteFails = true});
    ASSERT_EQ(TestUnitReady(), 0);
    ASSERT_EQ(bus_.Opens().size(), 2u);
    EXPECT_TRUE(bus_.Opens()[0].readWrite);
    EXPECT_FALSE(bus_.Opens()[1].readWrite);
    EXPECT_EQ(LastRequest().handle, bus_.Opens()[1].handle);
    EXPECT_EQ(bus_.Closes(), std::vector<platform::DriveHandle>{bus_.Opens()[1].handle});
}

// The earlier CHECK CONDITION fills the record with known bytes, so the byte comparison after the
// failed open proves the record untouched.
TEST_F(PassThroughTest, ADriveThatDoesNotOpenGivesMinusOneAndKeepsThePreviousOutcome) {
    bus_.QueueAnswer(Answer().Status(2).Sense(Sense(0x02, 0x3A, 0x01)));
    ASSERT_EQ(TestUnitReady(), 4);
    const CommandStatusRecord before = *CommandStatus;

    bus_.SetDrive('D', {.openReadWriteFails = true, .openReadOnlyFails = true});
    bus_.ClearRecords();
    std::vector<uint8_t> data(8, 0x11);
    // Both open attempts are made and then nothing else: no alignment query, no request and no
    // close.
    EXPECT_EQ(Send({0x3B, 0x05}, 10, kDirOut, data.data(), 8), -1);
    EXPECT_EQ(bus_.Opens().size(), 2u);
    EXPECT_TRUE(bus_.AlignmentQueries().empty());
    EXPECT_TRUE(bus_.Requests().empty());
    EXPECT_TRUE(bus_.Closes().empty());
    EXPECT_EQ(std::memcmp(&before, CommandStatus, sizeof before), 0);
}

// A letter the bus has no drive for fails like any open failure.
TEST_F(PassThroughTest, ALetterWithoutDriveDoesNotOpen) {
    entry_.DriveLetter[0] = 'Q';
    EXPECT_EQ(TestUnitReady(), -1);
}

// answer is queued for the command; result and the three status bytes are what the transport must
// report for it.
struct OutcomeCase {
    const char* name;
    ScriptedDriveBus::Answer answer;
    ScsiResult result;
    uint8_t status;    // SRB_Status afterwards
    uint8_t haStat;    // SRB_HaStat afterwards
    uint8_t targStat;  // SRB_TargStat afterwards
};

// Lets gtest print a row by its name instead of its bytes.
std::ostream& operator<<(std::ostream& out, const OutcomeCase& c) { return out << c.name; }

class OutcomeTest : public PassThroughTest, public ::testing::WithParamInterface<OutcomeCase> {};

TEST_P(OutcomeTest, DecidesTheResultAndFillsTheStatusRecord) {
    const OutcomeCase& c = GetParam();
    // Start from a known record: a failure whose code bytes differ from every row's.
    bus_.QueueAnswer(Answer().Fails(0xABCDEF));
    // Code 0xABCDEF leaves 0xEF in SRB_Status and 0xCD in SRB_HaStat, values the rows expect to
    // survive when an answer does not overwrite them.
    ASSERT_EQ(TestUnitReady(), -3);

    bus_.QueueAnswer(c.answer);
    EXPECT_EQ(Send({0x3B, 0x04, 0, 0, 0, 0, 0, 0, 0, 0}, 10, kDirNone), c.result);
    EXPECT_EQ(CommandStatus->SRB_Status, c.status);
    EXPECT_EQ(CommandStatus->SRB_HaStat, c.haStat);
    EXPECT_EQ(CommandStatus->SRB_TargStat, c.targStat);

    // Rows without sense expect zeros, since the resize pads their empty sense.
    std::vector<uint8_t> sense = c.answer.sense;
    sense.resize(16, 0);
    for (size_t i = 0; i < 14; ++i) EXPECT_EQ(CommandStatus->SenseArea[i], sense[i]) << i;
    // Only 14 sense bytes are kept; the last two of the area are never written.
    EXPECT_EQ(CommandStatus->SenseArea[14], 0);
    EXPECT_EQ(CommandStatus->SenseArea[15], 0);
    // Fields this transport never writes stay zero.
    EXPECT_EQ(CommandStatus->SRB_Cmd, 0);
    EXPECT_EQ(CommandStatus->SRB_Flags, 0);
    EXPECT_EQ(CommandStatus->SRB_BufLen, 0u);
    EXPECT_EQ(CommandStatus->SRB_BufPointer, nullptr);
    EXPECT_EQ(CommandStatus->SRB_SenseLen, 0);
}

// For the failure rows: 1117 is 0x45D, giving status 0x5D, HaStat 0x04 and TargStat 0x00; 121 is
// 0x79 and its SCSI status 2 is not kept; 0x7F123456 gives 0x56, 0x34, 0x12 and loses 0x7F. The
// key byte 0x24 carries bits above the key, yet its sense still makes result 4.
INSTANTIATE_TEST_SUITE_P(
    Table, OutcomeTest,
    ::testing::Values(
        // Success: the SCSI status is written, the last error code's bytes stay.
        OutcomeCase{"Good", Answer(), 0, 0xEF, 0xCD, 0x00},
        OutcomeCase{"CheckConditionWithSense", Answer().Status(2).Sense(Sense(0x09, 0x86, 0x00)), 4,
                    0xEF, 0xCD, 0x02},
        OutcomeCase{"SenseKeyByteWithFlagBits", Answer().Status(2).Sense(Sense(0x24, 0x00, 0x00)),
                    4, 0xEF, 0xCD, 0x02},
        // Without sense data only CONDITION MET is a success; any other status is the
        // target's error, kept in SRB_TargStat.
        OutcomeCase{"CheckConditionWithoutSense", Answer().Status(2), 4, 0xEF, 0xCD, 0x02},
        OutcomeCase{"BusyWithoutSense", Answer().Status(8), 4, 0xEF, 0xCD, 0x08},
        OutcomeCase{"ReservationConflictWithoutSense", Answer().Status(0x18), 4, 0xEF, 0xCD, 0x18},
        OutcomeCase{"ConditionMetWithoutSense", Answer().Status(4), 0, 0xEF, 0xCD, 0x04},
        OutcomeCase{"ConditionMetWithSense", Answer().Status(4).Sense(Sense(0x06, 0x29, 0x00)), 4,
                    0xEF, 0xCD, 0x04},
        // Good status with stale-looking sense bytes: still success.
        OutcomeCase{"GoodStatusWithSense", Answer().Sense(Sense(0x06, 0x29, 0x00)), 0, 0xEF, 0xCD,
                    0},
        // A failed request: sense data wins over the system error code.
        OutcomeCase{"FailedWithSense", Answer().Fails(121).Sense(Sense(0x02, 0x04, 0x01)), 4, 0xEF,
                    0xCD, 0x00},
        OutcomeCase{"FailedWithSenseAndStatus",
                    Answer().Fails(1117).Status(2).Sense(Sense(0x09, 0x88, 0x00)), 4, 0xEF, 0xCD,
                    0x02},
        // Without sense data the low three bytes of the code replace the status bytes.
        OutcomeCase{"FailedIoError", Answer().Fails(1117), -3, 0x5D, 0x04, 0x00},
        OutcomeCase{"FailedTimeOut", Answer().Fails(121).Status(2), -3, 0x79, 0x00, 0x00},
        OutcomeCase{"FailedWideCode", Answer().Fails(0x7F123456), -3, 0x56, 0x34, 0x12}));

// Runs in a child process whose address space is capped, so that the outgoing copy cannot
// be allocated while everything else works. Exits 0 when the transport behaved.
[[noreturn]] void RunWithoutMemoryForTheCopy(ScriptedDriveBus& bus, const DriveEntry& entry) {
    // 1 GiB, four times the headroom the cap leaves.
    constexpr size_t kLength = size_t{1} << 30;
    // The caller's data: reserved before the cap, so it exists for the whole call.
    void* mapped = mmap(nullptr, kLength, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    // Exit codes 10 and 11 mark a setup failure, apart from any wrong transport result.
    if (mapped == MAP_FAILED) _exit(10);
    auto* data = static_cast<uint8_t*>(mapped);
    // MAP_NORESERVE and touching only the first 4096 bytes keep the mapping cheap; those bytes are
    // checked afterwards to show the caller's data is not written.
    std::memset(data, 0x3C, 4096);

    // Cap the address space a quarter of the transfer above what is in use now.
    std::ifstream statusFile("/proc/self/statm");
    size_t pages = 0;
    // The first field of /proc/self/statm is the total program size in pages, the measure
    // RLIMIT_AS limits.
    statusFile >> pages;
    const rlim_t inUse = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE));
    // With headroom of kLength / 4, the 1 GiB copy cannot be allocated while small allocations
    // still succeed.
    const rlimit cap{inUse + kLength / 4, inUse + kLength / 4};
    if (setrlimit(RLIMIT_AS, &cap) != 0) _exit(11);

    // Snapshot of the record the parent seeded, compared byte for byte after the call.
    const CommandStatusRecord before = *CommandStatus;
    uint8_t cdb[12] = {0x3B, 0x05};
    // One byte past the page boundary, so that the data needs the copy.
    const ScsiResult result =
        PassThroughExecute(entry, data + 1, static_cast<uint32_t>(kLength - 1), cdb, 10, kDirOut);
    // A wrong result is encoded in the exit code: -1 exits 29, 0 exits 30, 4 exits 34.
    if (result != -2) _exit(20 + (result + 10));
    // Codes 40 to 43 tell which later check failed: a request reached the bus, a handle stayed
    // open, the record changed, or the data was written.
    if (!bus.Requests().empty()) _exit(40);
    if (bus.OpenHandleCount() != 0) _exit(41);
    if (std::memcmp(&before, CommandStatus, sizeof before) != 0) _exit(42);
    for (size_t i = 0; i < 4096; ++i)
        if (data[i] != 0x3C) _exit(43);
    // _exit ends the child without running destructors, so control never returns into the test
    // body or its TearDown in the child.
    _exit(0);
}

// The parent seeds the record with a CHECK CONDITION and clears the bus's records, so the child
// starts from an empty request list and a known record.
TEST_F(PassThroughTest, NoMemoryForTheOutgoingCopyGivesMinusTwoAndSendsNothing) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers reserve the address space this test caps";
#endif
    bus_.SetDrive('D', {.alignmentMask = 4095});
    bus_.QueueAnswer(Answer().Status(2).Sense(Sense(0x02, 0x3A, 0x02)));
    ASSERT_EQ(TestUnitReady(), 4);
    bus_.ClearRecords();
    // The fast style forks and runs the statement directly, so the child inherits bus_ as set up
    // here.
    GTEST_FLAG_SET(death_test_style, "fast");
    EXPECT_EXIT(RunWithoutMemoryForTheCopy(bus_, entry_), ::testing::ExitedWithCode(0), "");
}

// The transport on the Linux bus with simulated drives: from the command block to a
// drive model and back into the status record and the failure text.
class PassThroughOnSimulatedDrives : public ::testing::Test {
protected:
    // Builds one drive model from the medium and faults, puts it on a simulated bus and installs
    // that bus as the Drives service; entry_ marks the drive as ATAPI, so commands go out 12 bytes
    // long.
    void Attach(sim::Medium medium, std::vector<sim::Fault> faults = {}) {
        sim::DriveDescription description;
        description.medium = medium;
        description.faults = std::move(faults);
        drive_ = std::make_shared<sim::Drive>(description);
        bus_ = std::make_unique<sim::SimulatedDriveBus>(
            std::vector<std::shared_ptr<sim::Drive>>{drive_});
        scoped_.emplace(&platform::Services::Drives, bus_.get());
        entry_.DriveLetter[0] = 'D';
        entry_.Atapi = 1;
    }
    ScsiResult TestUnitReady() {
        const uint8_t cdb[12] = {0x00};
        return PassThroughExecute(entry_, nullptr, 0, cdb, 6, kDirNone);
    }
    // DescribeFailure reads the current status record along with the result, as the vanished-drive
    // test shows.
    std::string Text(ScsiResult result) {
        std::string text;
        DescribeFailure(result, text);
        return text;
    }

    std::shared_ptr<sim::Drive> drive_;
    std::unique_ptr<sim::SimulatedDriveBus> bus_;
    std::optional<platform::ScopedService<platform::DriveBus>> scoped_;
    DriveEntry entry_{};
};

// Builds a fault for the command with the given ordinal; below, ordinal 1 hits the first command
// and the second one succeeds.
sim::Fault OnCommand(uint32_t ordinal, sim::FaultEffect effect) {
    sim::Fault fault;
    fault.ordinal = ordinal;
    fault.effect = effect;
    return fault;
}

// An empty medium answers TEST UNIT READY with CHECK CONDITION and sense 02/3A/01, which comes
// back as result 4 with the target status and sense bytes in the record.
TEST_F(PassThroughOnSimulatedDrives, DataAndSenseComeBackThroughTheTransport) {
    Attach(sim::Medium::Empty);
    EXPECT_EQ(TestUnitReady(), 4);
    EXPECT_EQ(CommandStatus->SRB_TargStat, 2);
    EXPECT_EQ(CommandStatus->SenseArea[kSenseKeyByte], 0x02);
    EXPECT_EQ(CommandStatus->SenseArea[kSenseAsc], 0x3A);
    EXPECT_EQ(CommandStatus->SenseArea[kSenseAscq], 0x01);
    EXPECT_EQ(Text(4), "Target_Status: Check Condition");

    uint8_t inquiry[36] = {};
    const uint8_t cdb[12] = {0x12, 0, 0, 0, 36, 0};
    ASSERT_EQ(PassThroughExecute(entry_, inquiry, 36, cdb, 6, kDirIn), 0);
    // Bytes 32 to 35 of standard INQUIRY data are the product revision, reported by the model as
    // 1.00.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(inquiry + 32), 4), "1.00");
    // ATAPI: every block reached the drive 12 bytes long.
    for (const sim::LoggedCommand& command : drive_->Log()) EXPECT_EQ(command.cdb.size(), 12u);
}

// Only the first command times out; the transport reports -3 and the text gives the system code.
TEST_F(PassThroughOnSimulatedDrives, ATimeOutIsSystemError121) {
    Attach(sim::Medium::Loaded, {OnCommand(1, sim::FaultEffect::TimeOut)});
    EXPECT_EQ(TestUnitReady(), -3);
    EXPECT_EQ(Text(-3), "System error (Win32): Code 121\n");
    EXPECT_EQ(TestUnitReady(), 0);
}

TEST_F(PassThroughOnSimulatedDrives, ABusyDriveIsAFailureWithItsText) {
    Attach(sim::Medium::Loaded, {OnCommand(1, sim::FaultEffect::Busy)});
    EXPECT_EQ(TestUnitReady(), 4);
    EXPECT_EQ(CommandStatus->SRB_TargStat, 0x08);
    EXPECT_EQ(Text(4), "Target_Status: BUSY");
    EXPECT_EQ(TestUnitReady(), 0);
}

// The first command fails with system code 21, then the drive no longer opens, which gives -1
// without touching the record.
TEST_F(PassThroughOnSimulatedDrives, AVanishedDriveFailsOnceThenDoesNotOpen) {
    Attach(sim::Medium::Loaded, {OnCommand(1, sim::FaultEffect::Vanish)});
    EXPECT_EQ(TestUnitReady(), -3);
    EXPECT_EQ(Text(-3), "System error (Win32): Code 21\n");
    EXPECT_EQ(TestUnitReady(), -1);
    // The record still tells the reason of the last command that reached the drive.
    EXPECT_EQ(Text(-3), "System error (Win32): Code 21\n");
}

}  // namespace
