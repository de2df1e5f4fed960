/*
 * Makes the given package folder absolute and lexically normal without following links, drops
 * trailing slashes and keeps a lone "/".
 */
#include "record/run_package_folder.h"

#include <filesystem>
#include <system_error>

std::string RunPackageFolder;

std::string AbsolutePackageFolder(const std::string& given) {
    std::error_code error;
    const std::filesystem::path folder =
        std::filesystem::absolute(std::filesystem::path(given.empty() ? "." : given), error);
    if (error) return "";
    std::string text = folder.lexically_normal().string();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return text;
}
