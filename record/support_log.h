// An open support log: the header, a line per command, the boxes shown, the footer. The
// writing only: which file, and what the header and footer say, are the run's
// (record/run_log.h).
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/scsi_codes.h"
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

    // Writes out every command's line kept, then `text` as it is: the header, a box about
    // to wait for the user, the footer. Text is never split by another thread's; once a
    // write has failed (a full disk, an I/O error) nothing more is written and Failure
    // says why.
    void Write(const std::string& text);
    // Keeps what the command's line (record/command_log_line.h) is made of. The log's own
    // thread makes the lines and writes them kLineDelay after the first of them was kept,
    // or as soon as kLineBatch of them are, all in one system call: the commands' thread
    // only copies a few bytes, so a fast run of commands (the chunks of a transfer) never
    // waits for the log (without a thread of its own, the log writes a full batch on the
    // commands' thread). A process killed outright (SIGKILL, a crash) so loses only the
    // lines of the commands that ended in its last kLineDelay, whatever command it was in
    // then (a drive programming its flash can take minutes); the line of a command that
    // has not ended is never in the file.
    void Ended(const TracedCommand& command) override;
    // Writes out the lines kept.
    void Flush();

    static constexpr std::chrono::milliseconds kLineDelay{100};
    static constexpr size_t kLineBatch = 1024;

    // When the run began, on the steady clock: the time every line counts from.
    std::chrono::steady_clock::time_point Began() const { return began_; }
    const std::string& Path() const { return path_; }
    // Empty while every write succeeded; else the system's reason for the first failure.
    std::string Failure() const;

private:
    // A command as it is kept until its line is made: copies of what the line shows, as a
    // TracedCommand is only valid for the length of the call.
    struct KeptCommand {
        uint8_t cdb[scsi::kCdbSize];
        uint8_t cdbLength;
        uint8_t flags;
        uint32_t length;
        ScsiResult result;
        bool hasStatus;
        uint8_t srbStatus;
        uint8_t haStat;
        uint8_t targStat;
        uint8_t sense[kStatusSenseBytes];
        std::chrono::steady_clock::time_point began;
        std::chrono::steady_clock::time_point ended;
    };

    // Makes the lines of every command kept and writes them out, then `text`.
    void WriteOut(const std::string& text = std::string());
    // The log's own thread: writes out lines kLineDelay after they began to be kept.
    void WriteKeptLines();

    // Threads: the GUI thread writes the header, the boxes and the footer, and keeps the
    // commands it sends; the update worker keeps the commands it sends; the log's own
    // thread (writer_) writes the lines of the commands kept. Keeping takes lock_ only; a
    // write to the file takes writing_ and then, to take the commands kept, lock_ (never
    // the other way round), so the file gets lines and text in the order they came and a
    // command's thread never waits for the file while another thread writes.
    std::mutex writing_;  // held for a write to the file
    int fd_;              // written under writing_
    bool ownsFd_;
    std::string path_;
    bool passThrough_;
    std::chrono::steady_clock::time_point began_;
    std::vector<KeptCommand> taken_;  // under writing_: the commands whose lines are made
    std::string written_;             // under writing_: the text being written

    mutable std::mutex lock_;
    std::condition_variable commandsKept_;  // kept_ became non-empty, or stopping_ was set
    std::vector<KeptCommand> kept_;         // commands whose lines are not yet made
    bool stopping_ = false;                 // the log is closing: the writer thread ends
    std::string failure_;                   // the first write's failure; set under writing_

    std::thread writer_;  // started last, ended first
};
