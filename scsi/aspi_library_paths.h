// Where the ASPI manager library may be loaded from: only the program's own folders.
#pragma once

#include <string>
#include <vector>

// The installed library folder, relative to the folder of the installed program
// (bin/zvfirm and lib/zvfirm/libzvaspi32.so; packaging/CMakeLists.txt installs there).
constexpr char kInstalledAspiFolder[] = "../lib/zvfirm";

// The absolute paths to try, in order, for the program at `executablePath` (an absolute
// path): beside the program (the build tree, or a copy in a package folder) and then its
// installed library folder. Never a bare name: the loader would search for it, and a
// search can reach the current directory, where a downloaded package may hold a library of
// that name. Empty when the path is not absolute (the program cannot tell where it is).
std::vector<std::string> AspiLibraryPaths(const std::string& executablePath);
