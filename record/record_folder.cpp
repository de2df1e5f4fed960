#include "record/record_folder.h"

std::string RecordFolder;

namespace {

bool Absolute(const char* path) { return path != nullptr && path[0] == '/'; }

}  // namespace

std::string RecordFolderFor(const char* xdgStateHome, const char* home) {
    if (Absolute(xdgStateHome)) return std::string(xdgStateHome) + "/zvfirm";
    if (Absolute(home)) return std::string(home) + "/.local/state/zvfirm";
    return "";
}
