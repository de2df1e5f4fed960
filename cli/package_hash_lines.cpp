/*
 * Prints a sha256 line for each package file, with the file name escaped for the terminal.
 */
#include "cli/package_hash_lines.h"

#include <cstdio>

#include "cli/terminal_text.h"
#include "config/package_checksums.h"

void PrintPackageHashes() {
    for (const PackageFileHash& file : HashPackageFiles()) {
        std::printf("sha256 %s  %s\n", file.Hex.empty() ? "unreadable" : file.Hex.c_str(),
                    TerminalText(file.Name).c_str());
    }
}
