/*
 * Writes a support log through one path, WriteOut, which turns the kept commands into lines and
 * writes them, then any text, under writing_. Command threads only copy fields into kept_ under
 * lock_ in Ended. When a writer thread could be started, it wakes on the first kept command, waits
 * up to kLineDelay or until a batch fills, then calls WriteOut; without that thread, full batches
 * are written on the caller's thread. The destructor stops the thread and then writes whatever
 * remains.
 */
#include "record/support_log.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

#include <unistd.h>

#include "platform/thread_without_signals.h"
#include "record/command_log_line.h"

SupportLog::SupportLog(int fd, bool ownsFd, std::string path, bool passThrough)
    : fd_(fd),
      ownsFd_(ownsFd),
      path_(std::move(path)),
      passThrough_(passThrough),
      began_(std::chrono::steady_clock::now()) {
    // Room for a whole batch, so that keeping a command, and taking the commands kept to
    // write their lines, never allocates.
    kept_.reserve(kLineBatch);
    taken_.reserve(kLineBatch);
    // If the thread cannot start, writer_ stays unjoinable, and both Ended and the destructor
    // check for that.
    try {
        writer_ = platform::StartThreadWithoutSignals([this] { WriteKeptLines(); });
    } catch (const std::system_error&) {
        // No thread: the lines are written when a batch is full, at the boxes and at the end.
    }
}

SupportLog::~SupportLog() {
    {
        const std::lock_guard<std::mutex> hold(lock_);
        stopping_ = true;
    }
    // The flag is set under the lock before the notify, so the waiting thread sees it and returns.
    // The join comes before the last WriteOut, so the thread cannot write after it.
    commandsKept_.notify_one();
    if (writer_.joinable()) writer_.join();
    WriteOut();
    // A descriptor that is not owned stays open for later runs of the process.
    if (ownsFd_ && fd_ >= 0) close(fd_);
}

void SupportLog::Write(const std::string& text) { WriteOut(text); }

void SupportLog::Ended(const TracedCommand& command) {
    KeptCommand kept;
    // The length is clamped so the copy never overruns the kept array.
    kept.cdbLength = std::min(command.CdbLength, scsi::kCdbSize);
    std::memcpy(kept.cdb, command.Cdb, kept.cdbLength);
    kept.flags = command.Flags;
    kept.length = command.Length;
    kept.result = command.Result;
    kept.hasStatus = command.Status != nullptr;
    if (kept.hasStatus) {
        kept.srbStatus = command.Status->SRB_Status;
        kept.haStat = command.Status->SRB_HaStat;
        kept.targStat = command.Status->SRB_TargStat;
        std::memcpy(kept.sense, command.Status->SenseArea, kStatusSenseBytes);
    }
    kept.began = command.Began;
    kept.ended = command.Ended;
    bool first = false;
    bool full = false;
    {
        const std::lock_guard<std::mutex> hold(lock_);
        first = kept_.empty();
        kept_.push_back(kept);
        full = kept_.size() >= kLineBatch;
    }
    // With a writer thread, a notify on the first command starts its delay and a notify on a full
    // batch ends that delay early; other commands need no signal.
    if (!writer_.joinable()) {
        if (full) WriteOut();
    } else if (first || full) {
        commandsKept_.notify_one();
    }
}

void SupportLog::Flush() { WriteOut(); }

void SupportLog::WriteKeptLines() {
    std::unique_lock<std::mutex> hold(lock_);
    for (;;) {
        // wait_for returns true when its predicate holds, so the thread returns only when
        // stopping. A full batch, or the end of the delay, falls through to a write.
        commandsKept_.wait(hold, [this] { return stopping_ || !kept_.empty(); });
        // The commands that follow within kLineDelay join the ones kept, unless they fill
        // a batch first; the closing log writes whatever is left itself.
        if (commandsKept_.wait_for(hold, kLineDelay,
                                   [this] { return stopping_ || kept_.size() >= kLineBatch; }) &&
            stopping_)
            return;
        hold.unlock();
        WriteOut();
        hold.lock();
    }
}

void SupportLog::WriteOut(const std::string& text) {
    const std::lock_guard<std::mutex> writing(writing_);
    bool failed = false;
    {
        const std::lock_guard<std::mutex> hold(lock_);
        // The swap hands the kept commands to taken_ and leaves kept_ holding the emptied,
        // reserved vector, so neither side allocates.
        taken_.swap(kept_);
        failed = !failure_.empty();
    }
    // Once a write has failed, no lines or text are added, so written_ stays empty and nothing
    // more reaches the file.
    if (!failed) {
        // One status record is reused; each command's pointer to it lasts only for its own
        // AppendCommandLogLine call.
        CommandStatusRecord status{};
        for (const KeptCommand& kept : taken_) {
            status.SRB_Status = kept.srbStatus;
            status.SRB_HaStat = kept.haStat;
            status.SRB_TargStat = kept.targStat;
            std::memcpy(status.SenseArea, kept.sense, kStatusSenseBytes);
            const TracedCommand command{kept.cdb,    kept.cdbLength,
                                        kept.flags,  kept.length,
                                        kept.result, kept.hasStatus ? &status : nullptr,
                                        kept.began,  kept.ended};
            AppendCommandLogLine(written_, command, passThrough_, began_);
        }
        written_ += text;
    }
    taken_.clear();
    for (size_t done = 0; done < written_.size();) {
        const ssize_t count = write(fd_, written_.data() + done, written_.size() - done);
        // An interrupted write is retried. A count of zero counts as a failure, so the loop cannot
        // spin.
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) {
            const std::lock_guard<std::mutex> hold(lock_);
            failure_ = count < 0 ? std::strerror(errno) : "nothing could be written";
            break;
        }
        done += static_cast<size_t>(count);
    }
    written_.clear();
}

std::string SupportLog::Failure() const {
    const std::lock_guard<std::mutex> hold(lock_);
    return failure_;
}
