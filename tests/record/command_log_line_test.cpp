// The line a support log writes for each command: what was sent, what came back, how long.
#include "record/command_log_line.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using std::chrono::microseconds;

// One row per command given to CommandLogLine: the bytes sent, the direction flag and length, the
// result, which transport carried it, the three status bytes stored in the record, the sense
// bytes, and the exact line expected back.
struct LineCase {
    const char* name;
    std::vector<uint8_t> cdb;
    uint8_t flags;
    uint32_t length;
    ScsiResult result;
    bool passThrough;
    // These fill the record's SRB_Status, SRB_HaStat and SRB_TargStat. In the pass-through
    // system-error row, srbStatus 21 comes out as "system error 21". In the adapter-failure row,
    // 0x04 and 0x11 come out as "aspi 04 11". In the unknown-code row, srbStatus 1 with kScsiOk
    // adds nothing to the line.
    uint8_t srbStatus, haStat, targStat;
    std::vector<uint8_t> sense;
    const char* expected;
};

// clang-format off
const LineCase kLineCases[] = {
    {"a chunk sent", {0x3B, 0x04, 0, 0, 0x40, 0, 0, 0x20, 0, 0, 0, 0}, kDirOut, 8192, kScsiOk, true,
     0, 0, 0, {},
     "+0.001500 s  WRITE BUFFER  cdb 3b 04 00 00 40 00 00 20 00 00 00 00  out 8192 bytes  "
     "status 00  result 0  took 0.250 ms"},
    {"not ready, with its sense", {0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, kDirNone, 0, kScsiTargetError, true,
     0, 0, 0x02, {0x70, 0, 0x02, 0, 0, 0, 0, 0x0A, 0, 0, 0, 0, 0x04, 0x07},
     "+0.001500 s  TEST UNIT READY  cdb 00 00 00 00 00 00 00 00 00 00 00 00  none 0 bytes  "
     "status 02  sense 70 00 02 00 00 00 00 0a 00 00 00 00 04 07  result 4  took 0.250 ms"},
    {"a six-byte block to a SCSI drive", {0x12, 0, 0, 0, 0x24, 0}, kDirIn, 36, kScsiOk, true,
     0, 0, 0, {},
     "+0.001500 s  INQUIRY  cdb 12 00 00 00 24 00  in 36 bytes  status 00  result 0  took 0.250 ms"},
    // The record still holds the previous command's outcome: none of it is this command's.
    {"the drive did not open", {0x12, 0, 0, 0, 0x24, 0}, kDirIn, 36, kScsiNoSystemObject, true,
     0, 0, 0x02, {0x70, 0, 0x06},
     "+0.001500 s  INQUIRY  cdb 12 00 00 00 24 00  in 36 bytes  not sent  result -1  took 0.250 ms"},
    {"the system refused the request", {0x3B, 0x05, 0, 0, 0, 0, 0, 0x40, 0, 0, 0, 0}, kDirOut, 16384,
     kScsiSystemError, true, 21, 0, 0, {},
     "+0.001500 s  WRITE BUFFER  cdb 3b 05 00 00 00 00 00 40 00 00 00 00  out 16384 bytes  "
     "system error 21  result -3  took 0.250 ms"},
    {"an ASPI request the adapter failed", {0xF5, 0, 0, 0x0F, 0x80, 0x48, 0, 0, 0x10, 0, 0, 0}, kDirIn, 16,
     kScsiAdapterError, false, 0x04, 0x11, 0, {},
     "+0.001500 s  READ BOARD INFO  cdb f5 00 00 0f 80 48 00 00 10 00 00 00  in 16 bytes  "
     "status 00  aspi 04 11  result 2  took 0.250 ms"},
    {"a code the program does not know", {0xAB, 0x01}, kDirNone, 0, kScsiOk, false,
     0x01, 0, 0, {},
     "+0.001500 s  UNKNOWN COMMAND  cdb ab 01  none 0 bytes  status 00  result 0  took 0.250 ms"},
};
// clang-format on

TEST(CommandLogLineTest, SaysWhatWasSentAndWhatCameBack) {
    // A fixed point on the steady clock. The command is marked sent 1500 µs after it and done 1750
    // µs after it, so every expected line reads "+0.001500 s" and "took 0.250 ms".
    const auto runBegan = std::chrono::steady_clock::time_point(std::chrono::seconds(1000));
    for (const LineCase& c : kLineCases) {
        // A failing expectation names the row it came from.
        SCOPED_TRACE(c.name);
        // Zero-initialised, so sense bytes past the copied ones and all status bytes not set below
        // are 0.
        CommandStatusRecord status{};
        status.SRB_Status = c.srbStatus;
        status.SRB_HaStat = c.haStat;
        status.SRB_TargStat = c.targStat;
        // An empty vector may have no storage at all: memcpy must not see its null.
        if (!c.sense.empty()) std::memcpy(status.SenseArea, c.sense.data(), c.sense.size());
        // Points into c.cdb and the local status record, both alive until the EXPECT below has
        // run.
        const TracedCommand command{c.cdb.data(),
                                    static_cast<uint8_t>(c.cdb.size()),
                                    c.flags,
                                    c.length,
                                    c.result,
                                    &status,
                                    runBegan + microseconds(1500),
                                    runBegan + microseconds(1750)};
        // runBegan is passed as the start of the run, so the "+seconds" offset is measured from
        // it.
        EXPECT_EQ(CommandLogLine(command, c.passThrough, runBegan), c.expected);
    }
}

}  // namespace
