// Reads the configuration file into the update configuration.
#pragma once

#include <cstdint>
#include <string>

#include "config/update_config.h"

// The name opened when the profile-named file cannot be.
inline constexpr const char* kFallbackConfigName = "zorvfirm.ini";

// The configuration file the user named on the command line or in the file manager (a
// file of the package folder, whatever its name); empty: none was named. Threads: start-up
// sets it on the GUI thread before the configuration is read; afterwards it is only read.
extern std::string ChosenConfigurationName;

// Opens ChosenConfigurationName when one was named, and then only that file (another
// package's file of the default name must not stand in for the one the user picked);
// else the profile-named file, else "zorvfirm.ini", through the platform's file system
// and reads its two sections into `config`. Returns 0, or 1 (no file, or a read error
// inside it), 2 (no "[UPGRADEINFORMATION]" line), 3 (no "[OPTION]" line after it),
// 5 (the file holds more than platform::kTextFileLimit bytes) or 9 (a text value too long
// for its field). The file is closed before returning.
// `doubleByte`: lines are code page 932 text (Japanese system), see UpperCaseLine.
uint8_t ReadConfigurationFile(const std::string& profileName, UpdateConfig& config,
                              bool doubleByte);

// The name ReadConfigurationFile last opened (the profile-named file or the fallback);
// empty before it ran or when neither could be opened.
const std::string& LoadedConfigurationName();
