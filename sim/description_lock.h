// The exclusive hold of simulated drives between processes: one exclusive lock (flock) on a
// file beside the description stands for every drive of it, so that a second process that
// simulates the same drives is refused as a second program is refused a real drive. Used by
// the program's simulated drive bus and by the ASPI manager's.
#pragma once

#include <mutex>
#include <string>

#include "platform/pass_through.h"

namespace sim {

class DescriptionLock {
public:
    // `path` empty: no hold is modelled.
    explicit DescriptionLock(std::string path);
    ~DescriptionLock();
    DescriptionLock(const DescriptionLock&) = delete;
    DescriptionLock& operator=(const DescriptionLock&) = delete;

    // Takes the lock for this process. Refused, with the holder from /proc, when another
    // process has it; granted when this process has it already, and when the lock file
    // cannot be made (that models no hold, as a drive without a generic node).
    platform::ExclusiveHold Take();
    // Lets the lock go; nothing when this process does not have it.
    void LetGo();

private:
    const std::string path_;
    std::mutex mutex_;
    int descriptor_ = -1;  // the lock file while this process has the lock; under mutex_
};

}  // namespace sim
