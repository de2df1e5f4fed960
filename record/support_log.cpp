#include "record/support_log.h"

#include <cerrno>
#include <cstring>

#include <unistd.h>

#include "record/command_log_line.h"

SupportLog::SupportLog(int fd, bool ownsFd, std::string path, bool passThrough)
    : fd_(fd),
      ownsFd_(ownsFd),
      path_(std::move(path)),
      passThrough_(passThrough),
      began_(std::chrono::steady_clock::now()) {
    // Room for a whole batch of lines, so that appending a line never allocates.
    pending_.reserve(kLineBatch + 1024);
}

SupportLog::~SupportLog() {
    Flush();
    if (ownsFd_ && fd_ >= 0) close(fd_);
}

void SupportLog::Write(const std::string& text) {
    const std::lock_guard<std::mutex> hold(lock_);
    pending_ += text;
    WriteOut();
}

void SupportLog::Ended(const TracedCommand& command) {
    const std::lock_guard<std::mutex> hold(lock_);
    AppendCommandLogLine(pending_, command, passThrough_, began_);
    if (pending_.size() >= kLineBatch || command.Ended - lastWrite_ >= kLineDelay) {
        WriteOut();
        lastWrite_ = command.Ended;
    }
}

void SupportLog::Flush() {
    const std::lock_guard<std::mutex> hold(lock_);
    WriteOut();
}

void SupportLog::WriteOut() {
    if (!failure_.empty()) pending_.clear();
    for (size_t done = 0; done < pending_.size();) {
        const ssize_t written = write(fd_, pending_.data() + done, pending_.size() - done);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            failure_ = written < 0 ? std::strerror(errno) : "nothing could be written";
            break;
        }
        done += static_cast<size_t>(written);
    }
    pending_.clear();
}

std::string SupportLog::Failure() const {
    const std::lock_guard<std::mutex> hold(lock_);
    return failure_;
}
