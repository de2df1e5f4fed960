/*
 * Gathers one history record from the program's global state (package, selected drive, transport)
 * and the caller's UpdateEnding, then appends it. A failed append is only reported, so the
 * update's outcome is untouched.
 */
#include "update/update_history.h"

#include <cstdio>
#include <cstring>

#include "config/package_checksums.h"
#include "config/program_texts.h"
#include "config/program_values.h"
#include "drive/display_text.h"
#include "drive/drive_node_name.h"
#include "record/history_file.h"
#include "record/run_log.h"
#include "record/run_package_folder.h"
#include "scsi/drive_entry.h"
#include "scsi/exec_scsi_command.h"
#include "update/revision_read_back.h"

namespace {

const BilingualText kHistoryNotWritten{"zvfirm: the update history cannot be written: {reason}",
                                       "zvfirm: 更新履歴を書き込めません: {reason}"};

// Stops at the first zero byte within size, then drops trailing blanks: "1.00    " becomes "1.00",
// and an all-blank field becomes an empty string.
std::string WithoutPadding(const char* field, size_t size) {
    std::string text(field, strnlen(field, size));
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

}  // namespace

HistoryRecord MakeUpdateRecord(const UpdateEnding& ending) {
    const DriveEntry& entry = DriveTable[SelectedDrive];
    const ShownIdentity identity = IdentityFromDisplayText(entry);
    HistoryRecord record;
    record.Time = HistoryTimeNow();
    record.ZvfirmVersion = ZVFIRM_VERSION;
    record.PackageFolder = RunPackageFolder;
    record.PackageFiles = HashPackageFiles();
    record.Vendor = identity.Vendor;
    record.Product = identity.Product;
    // Read from the stored drive entry, not from the drive, so it stays the revision found before
    // the update.
    record.RevisionBefore = WithoutPadding(entry.Revision, sizeof entry.Revision);
    record.Node = DriveNodeName(entry);
    // Any value other than 1, 0 included, is recorded as ASPI.
    record.Transport = UsePassThrough == 1 ? kTransportPassThrough : kTransportAspi;
    record.PackageVersion = PackageVersionText();
    record.Completed = ending.Completed;
    record.OutcomeText = ending.OutcomeText;
    record.RevisionReadBack = ending.RevisionReadBack;
    // The run's own support log unless the caller names another.
    record.LogPath = ending.LogPath.empty() ? CurrentRunLogPath() : ending.LogPath;
    return record;
}

void RecordUpdate(const UpdateEnding& ending) {
    std::string error;
    // On failure AppendHistoryRecord leaves its reason in error, which the line below puts into
    // the shown language's text.
    if (AppendHistoryRecord(MakeUpdateRecord(ending), &error)) return;
    std::fprintf(stderr, "%s\n", FillIn(kHistoryNotWritten.Shown(), {{"reason", error}}).c_str());
}
