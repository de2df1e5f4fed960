// The package's files held against its SHA256SUMS, when it ships one.
#pragma once

// True when the package has no SHA256SUMS or every file the update uses is listed in it
// with the hash of the bytes loaded; otherwise shows why in an error box and returns false.
bool CheckPackageChecksums();
