/*
 * Resolves the package's relative file names against one folder and hands each open to the wrapped
 * file system, so only the names change.
 */
#include "app/package_folder_files.h"

PackageFolderFiles::PackageFolderFiles(platform::FileSystem& underlying, std::string folder)
    : underlying_(underlying), folder_(std::move(folder)) {
    // An empty folder becomes "/", the root; any other gets exactly one trailing slash, so Resolve
    // only has to append.
    if (folder_.empty() || folder_.back() != '/') folder_ += '/';
}

std::string PackageFolderFiles::Resolve(const std::string& name) const {
    // An empty name stays empty: it must not turn into the folder itself.
    if (name.empty() || name.front() == '/') return name;
    return folder_ + name;
}

std::unique_ptr<platform::InputFile> PackageFolderFiles::OpenInput(const std::string& name) {
    return underlying_.OpenInput(Resolve(name));
}

std::unique_ptr<platform::InputFile> PackageFolderFiles::OpenPlainFileInFolder(
    const std::string& folder, const std::string& name) {
    return underlying_.OpenInFolder(folder.empty() ? folder_ : Resolve(folder), name);
}
