/*
 * Names, creates and prunes the run logs' files. CreateRunLog turns a run's start time into a name
 * with RunLogName and, when that name is taken, tries the next sequence. RemoveOldRunLogs lists
 * the folder, keeps only regular files whose names ReadRunLogName accepts, sorts them oldest first
 * and unlinks the surplus. Both work relative to a folder descriptor that the caller keeps open.
 * ReadRunLogName accepts only the shape of name that RunLogName gives, so pruning touches no other
 * file.
 */
#include "record/run_log_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::string_view kPrefix = "zvfirm-";
constexpr std::string_view kSuffix = ".log";
constexpr size_t kStampLength = 15;  // "20261213T012217"
// More runs than this in one second are not logged (the folder is hardly the user's then).
constexpr int kSequencesPerSecond = 100;
// O_EXCL with O_CREAT fails on any existing name, and O_NOFOLLOW fails with ELOOP on a symbolic
// link; O_CLOEXEC keeps the descriptor out of programs this process executes.
constexpr int kCreateFlags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;

bool AllDigits(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

std::string RunLogName(std::time_t began, int sequence) {
    std::tm utc{};
    // The stamp is UTC, so the names follow the real start order whatever the local zone is; the
    // "Z" appended below marks it.
    gmtime_r(&began, &utc);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%S", &utc);
    std::string name = std::string(kPrefix) + stamp + "Z";
    // Sequence 1 has no suffix, and sequence 3 gives "-3" before ".log".
    if (sequence > 1) name += "-" + std::to_string(sequence);
    return name + std::string(kSuffix);
}

bool ReadRunLogName(const std::string& name, RunLogOrder* order) {
    std::string_view rest = name;
    if (rest.substr(0, kPrefix.size()) != kPrefix) return false;
    rest.remove_prefix(kPrefix.size());
    // The stamp, the "Z" and the suffix must all remain, so the indexing below stays inside the
    // name.
    if (rest.size() < kStampLength + 1 + kSuffix.size()) return false;
    const std::string_view stamp = rest.substr(0, kStampLength);
    if (!AllDigits(stamp.substr(0, 8)) || stamp[8] != 'T' || !AllDigits(stamp.substr(9)))
        return false;
    rest.remove_prefix(kStampLength);
    if (rest[0] != 'Z') return false;
    rest.remove_prefix(1);
    if (rest.size() < kSuffix.size() || rest.substr(rest.size() - kSuffix.size()) != kSuffix)
        return false;
    rest.remove_suffix(kSuffix.size());
    int sequence = 1;
    if (!rest.empty()) {
        // Each sequence has one spelling: "-02", "-1" and a bare "-" are refused. At most three
        // digits are allowed, so stoi cannot overflow. rest[1] is read only after AllDigits has
        // shown that it exists.
        if (rest[0] != '-' || !AllDigits(rest.substr(1)) || rest.size() > 4 || rest[1] == '0')
            return false;
        sequence = std::stoi(std::string(rest.substr(1)));
        if (sequence < 2) return false;
    }
    order->Stamp = std::string(stamp);
    order->Sequence = sequence;
    return true;
}

CreatedLog CreateRunLog(int folder, const std::string& folderPath, std::time_t began) {
    CreatedLog log;
    for (int sequence = 1; sequence <= kSequencesPerSecond; ++sequence) {
        const std::string name = RunLogName(began, sequence);
        log.Path = folderPath + "/" + name;
        log.Fd = openat(folder, name.c_str(), kCreateFlags, 0600);
        if (log.Fd >= 0) return log;
        // Taken by another run, or by something put there: never opened, the next name is.
        if (errno != EEXIST && errno != ELOOP) break;
    }
    // Reached on any other error, or after all kSequencesPerSecond names were taken. errno is
    // still that of the last openat, and Path holds that openat's name.
    log.Error = log.Path + ": " + std::strerror(errno);
    return log;
}

CreatedLog CreateNamedLog(const std::string& path) {
    CreatedLog log;
    log.Path = path;
    // A relative path resolves against the current directory, not against the records' folder.
    log.Fd = open(path.c_str(), kCreateFlags, 0600);
    if (log.Fd < 0) log.Error = path + ": " + std::strerror(errno);
    return log;
}

void RemoveOldRunLogs(int folder, size_t keep) {
    // The listing needs a descriptor of its own: closedir closes it.
    const int listed = openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listed < 0) return;
    DIR* directory = fdopendir(listed);
    if (directory == nullptr) {
        close(listed);
        return;
    }
    struct Found {
        RunLogOrder order;
        std::string name;
    };
    std::vector<Found> logs;
    while (const dirent* entry = readdir(directory)) {
        Found found;
        found.name = entry->d_name;
        if (!ReadRunLogName(found.name, &found.order)) continue;
        struct stat info {};
        // With AT_SYMLINK_NOFOLLOW the link itself is examined, so a link carrying a log's name is
        // not a regular file and is neither counted nor removed.
        if (fstatat(folder, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(info.st_mode)) {
            continue;
        }
        logs.push_back(std::move(found));
    }
    closedir(directory);
    if (logs.size() <= keep) return;
    // Stamps are fixed-width digits, so string order is time order. Sequences compare as numbers,
    // so "-10" sorts after "-9".
    std::sort(logs.begin(), logs.end(), [](const Found& a, const Found& b) {
        if (a.order.Stamp != b.order.Stamp) return a.order.Stamp < b.order.Stamp;
        return a.order.Sequence < b.order.Sequence;
    });
    // Removes the first size minus keep entries: with 53 logs and keep 50, indexes 0 to 2. A
    // failed unlink is ignored.
    for (size_t i = 0; i + keep < logs.size(); ++i) unlinkat(folder, logs[i].name.c_str(), 0);
}
