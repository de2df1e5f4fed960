// Which other process has a file open, as /proc shows it: to name the program that holds a
// drive. Processes of other users are not shown to an unprivileged caller.
#pragma once

#include <string>

namespace platform::linux_os {

struct NodeHolder {
    int Pid = 0;       // 0: none found
    std::string Name;  // /proc/<pid>/comm, without its line end
};

// The first process, in the order of its id and other than `ownPid`, with a descriptor
// open on `path` (compared with the links of <procRoot>/<pid>/fd, which name files by
// their absolute path).
NodeHolder FindNodeHolder(const std::string& procRoot, const std::string& path, int ownPid);

}  // namespace platform::linux_os
