// The update history: history.jsonl in the records' folder, one record (record/
// history_record.h) per line, oldest first. Updates only ever append to it.
#pragma once

#include <string>
#include <vector>

#include "record/history_record.h"

inline constexpr char kHistoryFileName[] = "history.jsonl";

// Appends `record` as one line, making the folder (0700) and the file (0600) when they are
// missing; never through a link. The line goes out in one write, so updates that end at the
// same time never mix their lines. False, with a plain reason in *error, when it cannot be
// written (no folder for records, a read-only or full disk); the update it records is not
// affected by that.
bool AppendHistoryRecord(const HistoryRecord& record, std::string* error);

struct HistoryContents {
    std::vector<HistoryRecord> Records;  // in the file's order: oldest first
    std::vector<int> BadLines;           // lines (from 1) that are no record, skipped
};

// Reads the whole history; a folder or file that does not exist yet is an empty history.
// False, with a plain reason in *error, when there is no folder for records or the file
// cannot be read (not a regular file, a link, no permission, larger than
// kHistoryFileLimit).
bool ReadHistory(HistoryContents* contents, std::string* error);

// More than any history of real updates grows to; a larger file is refused rather than
// read into memory.
inline constexpr size_t kHistoryFileLimit = size_t{64} << 20;
