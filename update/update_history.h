// The history record of the update of DriveTable[SelectedDrive] that has just ended, as both
// monitors append it (record/history_file.h).
#pragma once

#include <optional>
#include <string>

#include "record/history_record.h"

struct UpdateEnding {
    bool Completed = false;
    std::string OutcomeText;                      // the text the outcome is shown with
    std::optional<std::string> RevisionReadBack;  // none when not read
    std::string LogPath;  // the run's support log; empty: the open run's (CurrentRunLogPath)
};

// The record of the update from the program's state: the package (Config, RunPackageFolder,
// the hashes of its files), the selected drive as discovery found it, the transport in use.
HistoryRecord MakeUpdateRecord(const UpdateEnding& ending);

// Appends that record to the history. A history that cannot be written is said in one
// line on standard error and changes nothing else: the update's outcome stands as it is.
void RecordUpdate(const UpdateEnding& ending);
