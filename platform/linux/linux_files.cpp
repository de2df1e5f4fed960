#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>

#include "platform/linux/linux_files.h"

namespace platform::linux_os {

namespace {

// Opens only regular files: a FIFO, a device or a folder named in a package is "not
// found". What the name is must be known before anything opens it: opening a device runs
// its driver (a watchdog, once opened, reboots the machine unless it is fed) and opening a
// FIFO blocks. So the name is first looked up without opening the file (O_PATH), its type
// read from that, and only a regular file is opened, through the looked-up descriptor, so
// that the file opened is the file that was checked. `lookUpFlags` are added to both
// look-ups (O_NOFOLLOW: a symbolic link is looked at itself, and is no regular file);
// with `singleName` a file that has a second hard link is refused too.
int OpenRegularFile(int folder, const std::string& name, int lookUpFlags, bool singleName) {
    const int path = openat(folder, name.c_str(), O_PATH | O_CLOEXEC | lookUpFlags);
    if (path < 0) return -1;
    struct stat checked {};
    if (fstat(path, &checked) != 0 || !S_ISREG(checked.st_mode) ||
        (singleName && checked.st_nlink != 1)) {
        close(path);
        return -1;
    }
    const std::string reopen = "/proc/self/fd/" + std::to_string(path);
    int fd = open(reopen.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0 && errno == ENOENT) {
        // No /proc: open the name itself, without blocking, and keep the descriptor only
        // when it is the very file that was checked. (A name swapped for a device between
        // the look-up and this open is still refused, but its driver has been opened: only
        // the reopen through /proc closes that gap.)
        fd = openat(folder, name.c_str(),
                    O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | lookUpFlags);
        struct stat opened {};
        if (fd >= 0 && (fstat(fd, &opened) != 0 || opened.st_dev != checked.st_dev ||
                        opened.st_ino != checked.st_ino || !S_ISREG(opened.st_mode) ||
                        (singleName && opened.st_nlink != 1) ||
                        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0)) {
            close(fd);
            fd = -1;
        }
    }
    close(path);
    return fd;
}

// A plain name inside `folder`, looked up from the folder's own descriptor: the name has
// one component, so the kernel resolves nothing but the folder's entry, and O_NOFOLLOW
// makes it refuse a symbolic link there in the same step as the look-up. Comparing a
// resolved path with the folder's instead would leave a gap between the check and the
// open, and would have to agree with the kernel on every link in the folder's own path.
// A symbolic link that stays inside the folder is refused as well: vendors' packages
// name plain files, and a link can be turned to point elsewhere at any time.
int OpenInFolderOnly(const std::string& folder, const std::string& name) {
    int directory = AT_FDCWD;
    if (!folder.empty()) {
        directory = open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (directory < 0) return -1;
    }
    const int fd = OpenRegularFile(directory, name, O_NOFOLLOW, true);
    if (directory != AT_FDCWD) close(directory);
    return fd;
}

int64_t ReadSome(int fd, void* buffer, size_t count) {
    for (;;) {
        const ssize_t got = read(fd, buffer, count);
        if (got < 0 && errno == EINTR) continue;
        return got;
    }
}

// Reads ahead: images are read in 1024-byte pieces, and a system call for each piece (2048
// of them for a 2 MiB image) costs more than copying the piece out of a larger read. A
// read of a block or more while nothing is kept goes to the file directly. A failure is
// only ever met with nothing kept, so no byte read before it is lost.
class LinuxInputFile final : public InputFile {
public:
    explicit LinuxInputFile(int fd) : fd_(fd) {}
    ~LinuxInputFile() override { close(fd_); }

    int64_t Read(uint8_t* buffer, uint32_t count) override {
        if (count == 0) return 0;
        if (next_ == end_) {
            if (count >= kReadAhead) return ReadSome(fd_, buffer, count);
            if (ahead_ == nullptr) ahead_ = std::make_unique<uint8_t[]>(kReadAhead);
            const int64_t got = ReadSome(fd_, ahead_.get(), kReadAhead);
            if (got <= 0) return got;
            next_ = 0;
            end_ = static_cast<size_t>(got);
        }
        const size_t given = std::min<size_t>(count, end_ - next_);
        std::memcpy(buffer, ahead_.get() + next_, given);
        next_ += given;
        return static_cast<int64_t>(given);
    }

private:
    static constexpr size_t kReadAhead = 64 * 1024;
    int fd_;
    std::unique_ptr<uint8_t[]> ahead_;  // made at the first read that uses it
    size_t next_ = 0;                   // the first byte of ahead_ not handed out yet
    size_t end_ = 0;                    // the end of the bytes read into ahead_
};

class LinuxFileSystem final : public FileSystem {
public:
    std::unique_ptr<InputFile> OpenInput(const std::string& name) override {
        return Wrap(OpenRegularFile(AT_FDCWD, name, 0, false));
    }

protected:
    std::unique_ptr<InputFile> OpenPlainFileInFolder(const std::string& folder,
                                                     const std::string& name) override {
        return Wrap(OpenInFolderOnly(folder, name));
    }

private:
    static std::unique_ptr<InputFile> Wrap(int fd) {
        if (fd < 0) return nullptr;
        return std::make_unique<LinuxInputFile>(fd);
    }
};

}  // namespace

FileSystem& LinuxFiles() {
    static LinuxFileSystem files;
    return files;
}

}  // namespace platform::linux_os
