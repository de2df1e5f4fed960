// What the package argument of the command line names: the package folder itself, the
// package's configuration file, or another file of the package. The file manager hands the
// program a file ("Open with" on the INI file, or on an image); an installed program does
// not live in its package, so the file's folder is the package.
#pragma once

#include <string>

struct PackageLocation {
    // The package folder, as given or as the folder part of the file's name ("." when the
    // name has none); files of the package are opened in it.
    std::string Folder;
    // The configuration file the argument named, a plain name in Folder; empty when the
    // configuration is found as without an argument (the program's name followed by .INI,
    // else zorvfirm.ini).
    std::string ConfigurationName;
};

// True for a name that ends in ".ini" in any case: a configuration file.
bool IsConfigurationFileName(const std::string& name);

// Reads `argument` (not empty): a folder is the package folder; a file whose name ends in
// ".ini" (any case) is the configuration file and its folder the package folder; any other
// file makes its folder the package folder. Symbolic links are followed to tell a folder
// from a file, the names are kept as given. False when nothing of that name exists (or it
// cannot be reached).
bool LocatePackage(const std::string& argument, PackageLocation* location);
