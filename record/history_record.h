// One update as the history keeps it: what was updated, with which package, how it ended and
// which firmware the drive reported afterwards. A record is one line of JSON, so that the
// history can be appended to by one write and read by any tool that reads JSON.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "config/package_checksums.h"

struct HistoryRecord {
    std::string Time;  // when the update ended, UTC: "2026-12-13T01:22:17Z"
    std::string ZvfirmVersion;
    std::string PackageFolder;  // absolute
    // The configuration file, then the images; Hex empty for a file that could not be read.
    std::vector<PackageFileHash> PackageFiles;
    // The drive as discovery found it, before the update: INQUIRY vendor, product and
    // revision, trailing blanks removed.
    std::string Vendor;
    std::string Product;
    std::string RevisionBefore;
    std::string Node;       // the device node, or the drive letter ("D:") when none is known
    std::string Transport;  // kTransportPassThrough or kTransportAspi
    std::string PackageVersion;
    bool Completed = false;
    std::string OutcomeText;  // the text the outcome was shown with
    // The revision the drive reported after a completed update; none when it was not read.
    std::optional<std::string> RevisionReadBack;
    std::string LogPath;  // the run's support log; empty when there is none

    bool operator==(const HistoryRecord&) const = default;
};

inline constexpr char kTransportPassThrough[] = "pass-through";
inline constexpr char kTransportAspi[] = "aspi";

// The current time as HistoryRecord::Time writes it.
std::string HistoryTimeNow();

// The record as a JSON object; bytes that are no UTF-8 (a drive's identity may hold any)
// are written as U+FFFD.
nlohmann::json HistoryJson(const HistoryRecord& record);

// The record as one line of the history file, without the line feed.
std::string HistoryLine(const HistoryRecord& record);

// Reads one line of the history file. False, with *record unchanged, for a line that is no
// record: not JSON, not an object, no time or outcome, or a field of the wrong type. Fields
// a later version may add are ignored.
bool ReadHistoryLine(const std::string& line, HistoryRecord* record);
