// A record of every command a run sends, kept outside the transports: the support log
// (record/) implements this interface, and ExecScsiCommand, the one place both transports
// pass, hands it each command once the command has ended. Without a trace installed a
// command costs one atomic load more.
#pragma once

#include <chrono>
#include <cstdint>

#include "scsi/command_status.h"
#include "scsi/scsi_result.h"

// One ended command, as the trace sees it. Only valid for the length of the call.
struct TracedCommand {
    const uint8_t* Cdb;  // the command block as sent
    uint8_t CdbLength;   // its bytes sent (12 for an ATAPI drive)
    uint8_t Flags;       // kDirIn, kDirOut or neither
    uint32_t Length;     // the data length asked for
    ScsiResult Result;
    const CommandStatusRecord* Status;  // the transport's outcome record; null if none
    // Measured on the steady clock: a trace's times are about durations, never dates, and
    // the platform's millisecond clock is too coarse for a single command.
    std::chrono::steady_clock::time_point Began;
    std::chrono::steady_clock::time_point Ended;
};

class CommandTrace {
public:
    virtual ~CommandTrace() = default;
    // Called on the thread that sent the command, right after it ended and before the
    // next one starts. Never given the data of the command (a WRITE BUFFER's image bytes
    // stay out of any record). Must not send a command itself.
    virtual void Ended(const TracedCommand& command) = 0;
};

// Installs `trace` for every following command (null: none). Threads: only the GUI thread
// installs and removes it, and only while no command is in flight and no update worker
// runs: before the checks of a run and after the worker has been joined. The pointer is
// stored with release and loaded with acquire by the thread that sends a command (the GUI
// thread for the checks, the worker during the update), so everything the installer set
// up in the trace is visible to the thread that calls it; thread start and join order the
// rest. The trace itself is called by one thread at a time, as commands are.
void InstallCommandTrace(CommandTrace* trace);

// The trace installed now, or null.
CommandTrace* InstalledCommandTrace();
