#include "scsi/exec_scsi_command.h"

#include "scsi/aspi_execute.h"
#include "scsi/command_status.h"
#include "scsi/command_trace.h"
#include "scsi/pass_through_transport.h"

uint8_t UsePassThrough;

namespace {

ScsiResult Execute(const DriveEntry& entry, uint8_t* buffer, uint32_t length, const uint8_t* cdb,
                   uint8_t cdbLength, uint8_t flags) {
    if (UsePassThrough != 0)
        return PassThroughExecute(entry, buffer, length, cdb, cdbLength, flags);
    return AspiExecute(entry, buffer, length, cdb, cdbLength, flags);
}

}  // namespace

// The transport is fixed for the run; the call is handed on untouched and its result
// returned as it is. A trace, when one is installed, sees the command after it ended.
ScsiResult ExecScsiCommand(const DriveEntry& entry, uint8_t* buffer, uint32_t length,
                           const uint8_t* cdb, uint8_t cdbLength, uint8_t flags) {
    CommandTrace* trace = InstalledCommandTrace();
    if (trace == nullptr) return Execute(entry, buffer, length, cdb, cdbLength, flags);

    const auto began = std::chrono::steady_clock::now();
    const ScsiResult result = Execute(entry, buffer, length, cdb, cdbLength, flags);
    const auto ended = std::chrono::steady_clock::now();
    // ATAPI drives are sent the whole 12-byte block (both transports make it so).
    const uint8_t sentLength = entry.Atapi == 1 ? uint8_t{12} : cdbLength;
    trace->Ended(
        TracedCommand{cdb, sentLength, flags, length, result, CommandStatus, began, ended});
    return result;
}
