/*
 * Takes and lets go of one non-blocking flock on the lock file, keeping its descriptor open for as
 * long as this process holds it. When another process holds the lock, the refusal names the holder
 * found under /proc.
 */
#include "sim/description_lock.h"

#include <cerrno>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "platform/linux/node_holders.h"

namespace sim {

DescriptionLock::DescriptionLock(std::string path) : path_(std::move(path)) {}

DescriptionLock::~DescriptionLock() {
    if (descriptor_ >= 0) close(descriptor_);
}

platform::ExclusiveHold DescriptionLock::Take() {
    if (path_.empty()) return {};
    std::lock_guard<std::mutex> lock(mutex_);
    // Already held by this process: granted again without a second open.
    if (descriptor_ >= 0) return {};
    const int descriptor = open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (descriptor < 0) return {};
    // LOCK_NB makes a lock held elsewhere fail at once with EWOULDBLOCK instead of waiting.
    if (flock(descriptor, LOCK_EX | LOCK_NB) == 0) {
        descriptor_ = descriptor;
        return {};
    }
    const int error = errno;
    close(descriptor);
    // Any other flock failure counts as granted, modelling no hold.
    if (error != EWOULDBLOCK) return {};
    platform::ExclusiveHold refused;
    refused.Refused = true;
    const platform::linux_os::NodeHolder holder =
        platform::linux_os::FindNodeHolder("/proc", path_, static_cast<int>(getpid()));
    refused.HolderPid = holder.Pid;
    refused.HolderName = holder.Name;
    return refused;
}

void DescriptionLock::LetGo() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (descriptor_ < 0) return;
    close(descriptor_);
    descriptor_ = -1;
}

}  // namespace sim
