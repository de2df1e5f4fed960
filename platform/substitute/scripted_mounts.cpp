/*
 * Answers each lookup from the scripted map and records every node asked about, found or not; an
 * unknown node gets an empty string.
 */
#include "platform/substitute/scripted_mounts.h"

namespace platform::substitute {

std::string ScriptedMounts::MountPointOf(const std::string& blockNode) {
    asked_.push_back(blockNode);
    const auto found = mounts_.find(blockNode);
    return found == mounts_.end() ? std::string() : found->second;
}

}  // namespace platform::substitute
