// zvfirm --history: the updates made, newest first, one line each (or one JSON document),
// with the firmware revision that each drive attached now reports, so that a user sees
// after the restart whether the drive took the firmware.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "record/history_record.h"

// A drive attached now, as INQUIRY reports it.
struct AttachedDrive {
    std::string Vendor;
    std::string Product;
    std::string Revision;
    std::string Node;  // as the records name it (drive/drive_node_name.h)
};

// Every optical drive attached now that answers INQUIRY (the only command sent).
std::vector<AttachedDrive> AttachedDrivesNow();

// The revision the drive of `record` reports now: the attached drive of the same vendor,
// product and node; none when it is not attached.
std::optional<std::string> RevisionNow(const HistoryRecord& record,
                                       const std::vector<AttachedDrive>& attached);

// One record as --history prints it (before terminal escaping).
std::string HistoryListLine(const HistoryRecord& record, const std::optional<std::string>& now,
                            bool japanese);

// The version of the --json document's layout.
inline constexpr int kHistoryJsonFormat = 1;

// Prints the history on standard output, problems on standard error. The exit status: 0
// when the history could be read (also when it is empty), 1 when not.
int ShowHistory(bool json, bool japanese);
