/*
 * Formats one support-log line per traced command into a fixed stack buffer and appends it to a
 * string. LineWriter moves a cursor through the buffer without checking its end, so kLineRoom must
 * cover the longest possible line. AppendCommandLogLine picks the status part by whether the
 * command was sent, by the transport and by the result. CommandLogLine reuses it and drops the
 * line feed.
 */
#include "record/command_log_line.h"

#include <charconv>
#include <cstring>

#include "platform/scsi_codes.h"

namespace {

constexpr char kHexDigits[] = "0123456789abcdef";
// Longer than any line: the longest name, 12 command bytes, 14 sense bytes and the numbers.
constexpr size_t kLineRoom = 320;

// Writes a line into a buffer of kLineRoom bytes: a line is made for every chunk of an
// update, so it is put together without allocations or formatting calls.
class LineWriter {
public:
    explicit LineWriter(char* buffer) : at_(buffer) {}

    void Text(const char* text) {
        const size_t length = std::strlen(text);
        std::memcpy(at_, text, length);
        at_ += length;
    }
    void Char(char c) { *at_++ = c; }
    void HexByte(uint8_t byte) {
        *at_++ = kHexDigits[byte >> 4];
        *at_++ = kHexDigits[byte & 0x0F];
    }
    void Hex(const uint8_t* bytes, size_t count) {
        for (size_t i = 0; i < count; ++i) {
            if (i != 0) *at_++ = ' ';
            HexByte(bytes[i]);
        }
    }
    template <typename Number>
    void Decimal(Number value) {
        // Room for 24 characters covers any 64-bit integer in decimal, which needs at most 20
        // digits and a sign.
        at_ = std::to_chars(at_, at_ + 24, value).ptr;
    }
    // `value` in units of 10^-decimals: 1500 with 6 decimals is "0.001500".
    void Fixed(uint64_t value, int decimals) {
        uint64_t scale = 1;
        for (int i = 0; i < decimals; ++i) scale *= 10;
        Decimal(value / scale);
        *at_++ = '.';
        uint64_t rest = value % scale;
        // Digits fill from the last place back, so the fraction keeps its leading zeros: 1500 with
        // 6 decimals has scale 1000000 and writes 0, a dot, then 001500.
        for (int i = decimals - 1; i >= 0; --i) {
            at_[i] = static_cast<char>('0' + rest % 10);
            rest /= 10;
        }
        at_ += decimals;
    }
    char* End() const { return at_; }

private:
    char* at_;
};

uint64_t Microseconds(std::chrono::steady_clock::duration span) {
    const auto count = std::chrono::duration_cast<std::chrono::microseconds>(span).count();
    // A negative span, as when a command began before runBegan, is shown as zero instead of
    // wrapping to a huge unsigned number.
    return count > 0 ? static_cast<uint64_t>(count) : 0;
}

const char* Direction(uint8_t flags) {
    // Both direction bits set, or neither, falls to none.
    switch (flags & (kDirIn | kDirOut)) {
    case kDirIn: return "  in ";
    case kDirOut: return "  out ";
    default: return "  none ";
    }
}

bool AnySense(const CommandStatusRecord& status) {
    for (size_t i = 0; i < kStatusSenseBytes; ++i)
        if (status.SenseArea[i] != 0) return true;
    return false;
}

// The system's error code, kept by the pass-through transport in the three status bytes.
uint32_t SystemError(const CommandStatusRecord& status) {
    // The status takes the low byte, the host adapter status the next and the target status the
    // third: status 2, HaStat 1 and TargStat 0 give 258.
    return uint32_t{status.SRB_Status} | (uint32_t{status.SRB_HaStat} << 8) |
           (uint32_t{status.SRB_TargStat} << 16);
}

}  // namespace

void AppendCommandLogLine(std::string& out, const TracedCommand& command, bool passThrough,
                          std::chrono::steady_clock::time_point runBegan) {
    char buffer[kLineRoom];
    LineWriter line(buffer);
    line.Char('+');
    line.Fixed(Microseconds(command.Began - runBegan), 6);
    line.Text(" s  ");
    const scsi::CommandCode* known = scsi::FindCommand(command.Cdb[0]);
    line.Text(known != nullptr ? known->Name : "UNKNOWN COMMAND");
    line.Text("  cdb ");
    // The length is capped at kCdbSize, so the hex never reads past the Cdb array.
    line.Hex(command.Cdb, command.CdbLength < scsi::kCdbSize ? command.CdbLength : scsi::kCdbSize);
    line.Text(Direction(command.Flags));
    line.Decimal(command.Length);
    line.Text(" bytes  ");

    const CommandStatusRecord* status = command.Status;
    // These two results mean the request never reached the drive, so the status record has nothing
    // to report.
    const bool sent = command.Result != kScsiNoSystemObject && command.Result != kScsiNoMemory;
    if (!sent || status == nullptr) {
        line.Text("not sent");
    } else if (passThrough && command.Result == kScsiSystemError) {
        line.Text("system error ");
        line.Decimal(SystemError(*status));
    } else {
        line.Text("status ");
        line.HexByte(status->SRB_TargStat);
        if (!passThrough &&
            (command.Result == kScsiAspiStatusError || command.Result == kScsiAdapterError)) {
            line.Text("  aspi ");
            line.HexByte(status->SRB_Status);
            line.Char(' ');
            line.HexByte(status->SRB_HaStat);
        }
        // Sense bytes are printed only when at least one of them is non-zero.
        if (AnySense(*status)) {
            line.Text("  sense ");
            line.Hex(status->SenseArea, kStatusSenseBytes);
        }
    }
    line.Text("  result ");
    line.Decimal(command.Result);
    line.Text("  took ");
    line.Fixed(Microseconds(command.Ended - command.Began), 3);
    line.Text(" ms\n");
    out.append(buffer, line.End());
}

std::string CommandLogLine(const TracedCommand& command, bool passThrough,
                           std::chrono::steady_clock::time_point runBegan) {
    std::string line;
    AppendCommandLogLine(line, command, passThrough, runBegan);
    // Removes the line feed that AppendCommandLogLine always writes last.
    line.pop_back();
    return line;
}
