#include "restart/restart_copy.h"

#include <cerrno>
#include <climits>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "config/update_config.h"
#include "platform/platform.h"
#include "restart/delete_on_reboot.h"
#include "restart/detached_process.h"
#include "restart/reboot_failure.h"
#include "restart/restart_copy_name.h"

namespace {

// Readable and executable by its owner only: the temporary folder is shared with other
// users, and the copy may run with the right to reboot. It is not written after it is made.
constexpr mode_t kCopyMode = S_IRUSR | S_IXUSR;

// The temporary folder with a trailing '/', made absolute: the copy is started with the
// folder as its current directory. Empty when there is none.
std::string CopyFolder(std::string folder) {
    if (folder.empty()) return folder;
    if (folder.back() != '/') folder += '/';
    if (folder[0] == '/') return folder;
    char current[PATH_MAX];
    if (getcwd(current, sizeof current) == nullptr) return {};
    return std::string(current) + "/" + folder;
}

bool CopyBytes(int source, int target) {
    char buffer[65536];
    for (;;) {
        const ssize_t got = read(source, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return false;
        if (got == 0) return true;
        ssize_t done = 0;
        while (done < got) {
            const ssize_t written = write(target, buffer + done, static_cast<size_t>(got - done));
            if (written < 0 && errno == EINTR) continue;
            if (written <= 0) return false;
            done += written;
        }
    }
}

// Copies `image` into `folder` under the first free name "REB_xxxx.EXE"; the copy's path, or
// empty when no copy could be made.
std::string MakeRestartCopy(const std::string& image, const std::string& folder) {
    const int source = open(image.c_str(), O_RDONLY | O_CLOEXEC);
    if (source < 0) return {};
    std::string made;
    for (unsigned number = 0; number <= kLastRestartCopyNumber; ++number) {
        const std::string target = folder + RestartCopyName(number);
        // Exclusive creation fails on every name that exists, a symbolic link included
        // wherever it points: nothing is ever written over a file or through a link.
        const int copy =
            open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, S_IRWXU);
        if (copy < 0 && errno == EEXIST) continue;
        // Any other failure (no such folder, no room, no permission) is the same for every
        // number.
        if (copy < 0) break;
        // fchmod sets the bits exactly, whatever the umask took away at creation.
        const bool copied = CopyBytes(source, copy) && fchmod(copy, kCopyMode) == 0;
        if (close(copy) == 0 && copied)
            made = target;
        else
            unlink(target.c_str());
        break;
    }
    close(source);
    return made;
}

}  // namespace

void LaunchRestartCopy() {
    if (Config.NoDeleteFile == 1) return;
    platform::SystemInfo& system = *platform::Platform().System;
    const std::string folder = CopyFolder(system.TempFolder());
    // The running program itself, not a file of its name in the current directory, which
    // may be another program that would then run with the right to reboot.
    const std::string copy =
        folder.empty() ? "" : MakeRestartCopy(system.ExecutableImage(), folder);
    if (copy.empty()) {
        ShowRebootFailure();
        return;
    }
    // A copy that cannot be started (a temporary folder mounted noexec, any exec failure)
    // is a failed restart step like a copy that cannot be made: said so, and taken away,
    // rather than the window closing with no reboot to come. The deletion at the next boot
    // is asked for only once the copy runs, so a failure leaves nothing behind at all.
    if (!StartDetached(copy, folder)) {
        unlink(copy.c_str());
        ShowRebootFailure();
        return;
    }
    ScheduleDeleteOnReboot(copy);
}
