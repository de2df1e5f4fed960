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
      began_(std::chrono::steady_clock::now()) {}

SupportLog::~SupportLog() {
    if (ownsFd_ && fd_ >= 0) close(fd_);
}

void SupportLog::Write(const std::string& text) {
    const std::lock_guard<std::mutex> hold(lock_);
    if (!failure_.empty()) return;
    // The file is written as the run goes, a line at a time: a run that ends in a crash or
    // a power cut still leaves every line before it.
    for (size_t done = 0; done < text.size();) {
        const ssize_t written = write(fd_, text.data() + done, text.size() - done);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            failure_ = written < 0 ? std::strerror(errno) : "nothing could be written";
            return;
        }
        done += static_cast<size_t>(written);
    }
}

void SupportLog::Ended(const TracedCommand& command) {
    Write(CommandLogLine(command, passThrough_, began_) + "\n");
}

std::string SupportLog::Failure() const {
    const std::lock_guard<std::mutex> hold(lock_);
    return failure_;
}
