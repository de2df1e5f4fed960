// The hashes of the package's files on standard output, for --list and --dry-run.
#pragma once

// One line per file of the package the update uses: "sha256 <hex>  <name>", the
// configuration file first, then the images ("unreadable" in place of a hash that could
// not be computed).
void PrintPackageHashes();
