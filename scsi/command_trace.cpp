/*
 * Holds the single trace pointer that InstallCommandTrace stores and ExecScsiCommand reads for
 * each command.
 */
#include "scsi/command_trace.h"

#include <atomic>

namespace {

std::atomic<CommandTrace*> installedTrace{nullptr};

}  // namespace

void InstallCommandTrace(CommandTrace* trace) {
    installedTrace.store(trace, std::memory_order_release);
}

CommandTrace* InstalledCommandTrace() { return installedTrace.load(std::memory_order_acquire); }
