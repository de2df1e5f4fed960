/*
 * Finds another process that holds a given file open by scanning /proc. It lists the numeric
 * entries of procRoot, drops the caller's own id, and sorts the ids. It then reads each process's
 * fd links and compares them with the fully resolved path, returning the first match together with
 * its comm name.
 */
#include "platform/linux/node_holders.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <vector>

namespace platform::linux_os {

namespace {

namespace fs = std::filesystem;

// The process id a /proc entry names, or 0.
int ProcessId(const std::string& name) {
    // Entries such as "self" or "sys" have non-digit names and give 0.
    if (name.empty() ||
        !std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return 0;
    return std::atoi(name.c_str());
}

bool HasOpen(const fs::path& fdFolder, const std::string& target) {
    std::error_code error;
    // With the error_code form, an fd folder that cannot be opened, such as another user's
    // process, gives no entries instead of throwing.
    for (const auto& entry : fs::directory_iterator(fdFolder, error)) {
        std::error_code linkError;
        if (fs::read_symlink(entry.path(), linkError).string() == target && !linkError) return true;
    }
    return false;
}

}  // namespace

NodeHolder FindNodeHolder(const std::string& procRoot, const std::string& path, int ownPid) {
    // The kernel names an open file by its path with every link resolved.
    std::error_code canonicalError;
    // Resolving links lets a name such as a symbolic link to /dev/sr0 match the fd link, which
    // reads "/dev/sr0".
    std::string target = fs::weakly_canonical(path, canonicalError).string();
    if (canonicalError) target = path;
    std::error_code error;
    std::vector<int> pids;
    for (const auto& entry : fs::directory_iterator(procRoot, error)) {
        const int pid = ProcessId(entry.path().filename().string());
        if (pid > 0 && pid != ownPid) pids.push_back(pid);
    }
    // Directory order is unspecified; sorting makes the lowest matching id the one returned.
    std::sort(pids.begin(), pids.end());
    for (const int pid : pids) {
        const fs::path process = fs::path(procRoot) / std::to_string(pid);
        if (!HasOpen(process / "fd", target)) continue;
        NodeHolder holder;
        holder.Pid = pid;
        std::ifstream comm(process / "comm");
        // getline drops the line feed; an unreadable comm leaves Name empty while Pid is still
        // set.
        std::getline(comm, holder.Name);
        return holder;
    }
    return {};
}

}  // namespace platform::linux_os
