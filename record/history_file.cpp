/*
 * Appends records to the update history file and reads them back. The file is opened relative to
 * the records' folder descriptor with O_NOFOLLOW and must be a regular file before any write or
 * read. Descriptor closes each opened descriptor on every return path. Reading treats a missing
 * folder or file as an empty history, splits the text at line feeds and skips blank lines. It
 * counts lines from 1, so lines that do not parse are reported by number.
 */
#include "record/history_file.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "record/record_folder.h"

namespace {

std::string HistoryPath() { return RecordFolder + "/" + kHistoryFileName; }

std::string SystemError(const std::string& path) { return path + ": " + std::strerror(errno); }

// Closes a descriptor when it goes.
struct Descriptor {
    // Negative when the open failed; the destructor then closes nothing.
    int fd;
    ~Descriptor() {
        if (fd >= 0) close(fd);
    }
};

// A FIFO or a device in the file's place would block the open or the reads; only a regular
// file is a history.
bool IsRegularFile(int fd, const std::string& path, std::string* error) {
    struct stat status {};
    if (fstat(fd, &status) != 0) {
        *error = SystemError(path);
        return false;
    }
    if (!S_ISREG(status.st_mode)) {
        *error = path + ": not a regular file";
        return false;
    }
    return true;
}

bool ReadWholeFile(int fd, const std::string& path, std::string* text, std::string* error) {
    char buffer[65536];
    for (;;) {
        const ssize_t got = read(fd, buffer, sizeof buffer);
        // A read interrupted by a signal is retried, not reported.
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            *error = SystemError(path);
            return false;
        }
        if (got == 0) return true;
        // The limit is checked before each append, so the text never grows past kHistoryFileLimit
        // bytes.
        if (text->size() + static_cast<size_t>(got) > kHistoryFileLimit) {
            *error = path + ": larger than a history grows; not read";
            return false;
        }
        text->append(buffer, static_cast<size_t>(got));
    }
}

}  // namespace

bool AppendHistoryRecord(const HistoryRecord& record, std::string* error) {
    const Descriptor folder{OpenRecordFolder(error)};
    if (folder.fd < 0) return false;
    const Descriptor file{
        openat(folder.fd, kHistoryFileName,
               O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600)};
    if (file.fd < 0) {
        *error = SystemError(HistoryPath());
        return false;
    }
    if (!IsRegularFile(file.fd, HistoryPath(), error)) return false;
    const std::string line = HistoryLine(record) + "\n";
    ssize_t written;
    do {
        written = write(file.fd, line.data(), line.size());
    } while (written < 0 && errno == EINTR);
    if (written < 0) {
        *error = SystemError(HistoryPath());
        return false;
    }
    if (static_cast<size_t>(written) != line.size()) {
        // A full disk cut the line short: the reader skips the broken line, and a line
        // feed keeps the next record on a line of its own.
        (void)!write(file.fd, "\n", 1);
        *error = HistoryPath() + ": the disk is full";
        return false;
    }
    return true;
}

bool ReadHistory(HistoryContents* contents, std::string* error) {
    *contents = {};
    if (RecordFolder.empty()) {
        *error = "no folder for records (neither XDG_STATE_HOME nor HOME is set)";
        return false;
    }
    // Reading makes nothing: a history that was never written is empty.
    const Descriptor folder{
        open(RecordFolder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)};
    if (folder.fd < 0) {
        // ENOENT, here or for the file below, means nothing has been recorded yet: success with
        // empty contents.
        if (errno == ENOENT) return true;
        *error = SystemError(RecordFolder);
        return false;
    }
    const Descriptor file{
        openat(folder.fd, kHistoryFileName, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK)};
    if (file.fd < 0) {
        if (errno == ENOENT) return true;
        *error = SystemError(HistoryPath());
        return false;
    }
    std::string text;
    if (!IsRegularFile(file.fd, HistoryPath(), error) ||
        !ReadWholeFile(file.fd, HistoryPath(), &text, error))
        return false;

    int number = 0;
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        // A last line without a line feed still counts; at then passes the text's end and the loop
        // stops.
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(at, end - at);
        at = end + 1;
        ++number;
        // Lines of only blanks, tabs or carriage returns are skipped, but they still take a
        // number.
        if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
        HistoryRecord record;
        if (ReadHistoryLine(line, &record))
            contents->Records.push_back(std::move(record));
        else
            contents->BadLines.push_back(number);
    }
    return true;
}
