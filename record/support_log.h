// An open support log: the header, a line per command, the boxes shown, the footer. The
// writing only: which file, and what the header and footer say, are the run's
// (record/run_log.h).
#pragma once

#include <chrono>
#include <mutex>
#include <string>

#include "scsi/command_trace.h"

class SupportLog final : public CommandTrace {
public:
    // Writes to the open descriptor `fd` (owned when `ownsFd`; a file the command line named
    // is kept open for later runs of the process) at `path`. `passThrough`: the transport of
    // the run, for reading the commands' outcome records.
    SupportLog(int fd, bool ownsFd, std::string path, bool passThrough);
    ~SupportLog() override;
    SupportLog(const SupportLog&) = delete;
    SupportLog& operator=(const SupportLog&) = delete;

    // Appends `text` as it is and writes out everything not yet written: the header, a box
    // about to wait for the user, the footer. Text is never split by another thread's;
    // once a write has failed (a full disk, an I/O error) nothing more is written and
    // Failure says why.
    void Write(const std::string& text);
    // The command's line (record/command_log_line.h). A line is written at once when the
    // last write is kLineDelay old; the lines of a fast run of commands (the chunks of a
    // transfer) are kept in between and written together, one system call for many lines,
    // at most kLineBatch bytes at a time. Boxes and the footer write everything kept, and
    // signals are refused while an update runs, so only a process killed outright
    // (SIGKILL, a crash) can lose lines: those kept since the last write, less than
    // kLineBatch bytes (about 130 lines), each of a command that ended less than kLineDelay
    // after that write. They stay kept until a later command ends kLineDelay after that
    // write or fills the batch, so a command that takes long (a drive programming its flash) keeps
    // them for as long as it takes; the line of a command that has not ended is never in the file.
    void Ended(const TracedCommand& command) override;
    // Writes out the lines kept.
    void Flush();

    static constexpr std::chrono::milliseconds kLineDelay{100};
    static constexpr size_t kLineBatch = 16 * 1024;

    // When the run began, on the steady clock: the time every line counts from.
    std::chrono::steady_clock::time_point Began() const { return began_; }
    const std::string& Path() const { return path_; }
    // Empty while every write succeeded; else the system's reason for the first failure.
    std::string Failure() const;

private:
    // With lock_ held.
    void WriteOut();

    // Threads: the GUI thread writes the header, the boxes and the footer, and the lines of
    // the commands it sends; the update worker writes the lines of its commands. They never
    // run at once in a run (one command is in flight at a time), but a write from either
    // side takes the lock, so the file and failure_ stay whole whatever the order.
    mutable std::mutex lock_;
    int fd_;
    bool ownsFd_;
    std::string path_;
    bool passThrough_;
    std::chrono::steady_clock::time_point began_;
    std::string pending_;  // appended, not yet written
    std::chrono::steady_clock::time_point lastWrite_;
    std::string failure_;
};
