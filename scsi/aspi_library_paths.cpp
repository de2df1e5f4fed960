/*
 * Builds the candidate paths from the program's absolute path, keeping the folder's trailing
 * slash: /opt/x/bin/zvfirm gives /opt/x/bin/libzvaspi32.so, then
 * /opt/x/bin/../lib/zvfirm/libzvaspi32.so.
 */
#include "scsi/aspi_library_paths.h"

#include "scsi/aspi_library.h"

std::vector<std::string> AspiLibraryPaths(const std::string& executablePath) {
    if (executablePath.empty() || executablePath.front() != '/') return {};
    const std::string folder = executablePath.substr(0, executablePath.rfind('/') + 1);
    return {folder + kAspiLibraryName, folder + kInstalledAspiFolder + "/" + kAspiLibraryName};
}
