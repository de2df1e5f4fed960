#include "record/support_log.h"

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
    // Room for a whole batch of lines in both buffers, so that keeping a line, and taking
    // the lines kept to write them, never allocates.
    pending_.reserve(kLineBatch + 1024);
    written_.reserve(kLineBatch + 1024);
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
    linesKept_.notify_one();
    if (writer_.joinable()) writer_.join();
    WriteOut();
    if (ownsFd_ && fd_ >= 0) close(fd_);
}

void SupportLog::Write(const std::string& text) {
    {
        const std::lock_guard<std::mutex> hold(lock_);
        pending_ += text;
    }
    WriteOut();
}

void SupportLog::Ended(const TracedCommand& command) {
    bool first = false;
    bool full = false;
    {
        const std::lock_guard<std::mutex> hold(lock_);
        first = pending_.empty();
        AppendCommandLogLine(pending_, command, passThrough_, began_);
        full = pending_.size() >= kLineBatch;
    }
    if (!writer_.joinable()) {
        if (full) WriteOut();
    } else if (first || full) {
        linesKept_.notify_one();
    }
}

void SupportLog::Flush() { WriteOut(); }

void SupportLog::WriteKeptLines() {
    std::unique_lock<std::mutex> hold(lock_);
    for (;;) {
        linesKept_.wait(hold, [this] { return stopping_ || !pending_.empty(); });
        // The commands that follow within kLineDelay join the lines kept, unless they fill
        // a batch first; the closing log writes whatever is left itself.
        if (linesKept_.wait_for(hold, kLineDelay,
                                [this] { return stopping_ || pending_.size() >= kLineBatch; }) &&
            stopping_)
            return;
        hold.unlock();
        WriteOut();
        hold.lock();
    }
}

void SupportLog::WriteOut() {
    const std::lock_guard<std::mutex> writing(writing_);
    {
        const std::lock_guard<std::mutex> hold(lock_);
        written_.swap(pending_);
        if (!failure_.empty()) written_.clear();
    }
    for (size_t done = 0; done < written_.size();) {
        const ssize_t count = write(fd_, written_.data() + done, written_.size() - done);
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
