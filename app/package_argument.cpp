#include "app/package_argument.h"

#include <sys/stat.h>

#include <string_view>

bool IsConfigurationFileName(const std::string& name) {
    constexpr std::string_view kExtension = ".ini";
    if (name.size() < kExtension.size()) return false;
    const size_t start = name.size() - kExtension.size();
    for (size_t i = 0; i < kExtension.size(); ++i) {
        // ASCII letters only, whatever the locale: no byte of a multibyte character folds.
        const char c = name[start + i];
        const char lower = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        if (lower != kExtension[i]) return false;
    }
    return true;
}

bool LocatePackage(const std::string& argument, PackageLocation* location) {
    struct stat status {};
    if (argument.empty() || stat(argument.c_str(), &status) != 0) return false;
    if (S_ISDIR(status.st_mode)) {
        *location = {argument, ""};
        return true;
    }
    // A file: its folder is the package. A name without a folder part is in the current
    // directory; "/name" is in the root.
    const size_t slash = argument.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "."
                               : slash == 0               ? "/"
                                                          : argument.substr(0, slash);
    const std::string name = slash == std::string::npos ? argument : argument.substr(slash + 1);
    *location = {folder, IsConfigurationFileName(name) ? name : ""};
    return true;
}
