/*
 * Works out the records' folder from the environment and opens it, making any missing folders
 * first. OpenRecordFolder needs RecordFolder set beforehand. It makes each prefix of the path with
 * mkdir, then opens the final folder without following a link there.
 */
#include "record/record_folder.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

std::string RecordFolder;

namespace {

bool Absolute(const char* path) { return path != nullptr && path[0] == '/'; }

// mkdir -p with 0700 for every folder it makes; folders that exist are left as they are.
bool MakeFolders(const std::string& path) {
    // Starting the search at index 1 skips the leading slash: for /a/b it makes /a, then /a/b once
    // slash is npos and substr takes the whole path.
    for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        const std::string part = path.substr(0, slash);
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
        if (slash == std::string::npos) return true;
    }
}

}  // namespace

std::string RecordFolderFor(const char* xdgStateHome, const char* home) {
    if (Absolute(xdgStateHome)) return std::string(xdgStateHome) + "/zvfirm";
    if (Absolute(home)) return std::string(home) + "/.local/state/zvfirm";
    return "";
}

int OpenRecordFolder(std::string* error) {
    if (RecordFolder.empty()) {
        *error = "no folder for records (neither XDG_STATE_HOME nor HOME is set)";
        return -1;
    }
    if (!MakeFolders(RecordFolder)) {
        *error = RecordFolder + ": " + std::strerror(errno);
        return -1;
    }
    const int folder = open(RecordFolder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0) *error = RecordFolder + ": " + std::strerror(errno);
    return folder;
}
