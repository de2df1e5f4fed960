// An open support log: the header, a line per command, the boxes shown, the footer. The
// writing only: which file, and what the header and footer say, are the run's
// (record/run_log.h).
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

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
    // Keeps the command's line (record/command_log_line.h). The log's own thread writes the
    // lines kept kLineDelay after the first of them, or as soon as they fill kLineBatch
    // bytes, all in one system call, so that a fast run of commands (the chunks of a
    // transfer) costs a write per many lines and the commands' thread never waits for the
    // file (without a thread of its own, the log writes a full batch on the commands'
    // thread). A process killed outright (SIGKILL, a crash) so loses only
    // the lines of the commands that ended in its last kLineDelay, whatever command it was
    // in then (a drive programming its flash can take minutes); the line of a command
    // that has not ended is never in the file.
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
    // Writes out everything appended so far, in the order it was appended.
    void WriteOut();
    // The log's own thread: writes out lines kLineDelay after they began to be kept.
    void WriteKeptLines();

    // Threads: the GUI thread writes the header, the boxes and the footer, and the lines of
    // the commands it sends; the update worker writes the lines of its commands; the log's
    // own thread (writer_) writes the lines kept. Appending takes lock_ only; a write to
    // the file takes writing_ and then, to take what is to be written, lock_ (never the
    // other way round), so the file gets the text in the order it was appended and a
    // command's thread never waits for the file while another thread writes.
    std::mutex writing_;  // held for a write to the file
    int fd_;              // written under writing_
    bool ownsFd_;
    std::string path_;
    bool passThrough_;
    std::chrono::steady_clock::time_point began_;
    std::string written_;  // under writing_: the text being written, then kept for its room

    mutable std::mutex lock_;
    std::condition_variable linesKept_;  // pending_ became non-empty, or stopping_ was set
    std::string pending_;                // appended, not yet taken to be written
    bool stopping_ = false;              // the log is closing: the writer thread ends
    std::string failure_;                // the first write's failure; written under writing_

    std::thread writer_;  // started last, ended first
};
