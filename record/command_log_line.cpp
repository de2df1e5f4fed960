#include "record/command_log_line.h"

#include <cstdio>

#include "platform/scsi_codes.h"

namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

void AppendHex(std::string& line, const uint8_t* bytes, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        if (i != 0) line += ' ';
        line += kHexDigits[bytes[i] >> 4];
        line += kHexDigits[bytes[i] & 0x0F];
    }
}

const char* Direction(uint8_t flags) {
    switch (flags & (kDirIn | kDirOut)) {
    case kDirIn: return "in";
    case kDirOut: return "out";
    default: return "none";
    }
}

bool AnySense(const CommandStatusRecord& status) {
    for (size_t i = 0; i < kStatusSenseBytes; ++i)
        if (status.SenseArea[i] != 0) return true;
    return false;
}

// The system's error code, kept by the pass-through transport in the three status bytes.
uint32_t SystemError(const CommandStatusRecord& status) {
    return uint32_t{status.SRB_Status} | (uint32_t{status.SRB_HaStat} << 8) |
           (uint32_t{status.SRB_TargStat} << 16);
}

}  // namespace

std::string CommandLogLine(const TracedCommand& command, bool passThrough,
                           std::chrono::steady_clock::time_point runBegan) {
    using Seconds = std::chrono::duration<double>;
    using Milliseconds = std::chrono::duration<double, std::milli>;
    char number[64];
    std::string line;
    line.reserve(160);

    std::snprintf(number, sizeof number, "+%.6f s  ", Seconds(command.Began - runBegan).count());
    line += number;
    const scsi::CommandCode* known = scsi::FindCommand(command.Cdb[0]);
    line += known != nullptr ? known->Name : "UNKNOWN COMMAND";
    line += "  cdb ";
    AppendHex(line, command.Cdb,
              command.CdbLength < scsi::kCdbSize ? command.CdbLength : scsi::kCdbSize);
    std::snprintf(number, sizeof number, "  %s %u bytes  ", Direction(command.Flags),
                  command.Length);
    line += number;

    const CommandStatusRecord* status = command.Status;
    const bool sent = command.Result != kScsiNoSystemObject && command.Result != kScsiNoMemory;
    if (!sent || status == nullptr) {
        line += "not sent";
    } else if (passThrough && command.Result == kScsiSystemError) {
        std::snprintf(number, sizeof number, "system error %u", SystemError(*status));
        line += number;
    } else {
        std::snprintf(number, sizeof number, "status %02x", status->SRB_TargStat);
        line += number;
        if (!passThrough &&
            (command.Result == kScsiAspiStatusError || command.Result == kScsiAdapterError)) {
            std::snprintf(number, sizeof number, "  aspi %02x %02x", status->SRB_Status,
                          status->SRB_HaStat);
            line += number;
        }
        if (AnySense(*status)) {
            line += "  sense ";
            AppendHex(line, status->SenseArea, kStatusSenseBytes);
        }
    }
    std::snprintf(number, sizeof number, "  result %d  took %.3f ms", command.Result,
                  Milliseconds(command.Ended - command.Began).count());
    line += number;
    return line;
}
