/*
 * Binds each call the update dialog makes to the real engine: the pre-update checks, starting and
 * joining the update worker, the restart copy, reading the revision back and recording the update.
 * The join lambda lets the held drive go right after the worker has ended, so the drive stays held
 * for the whole update.
 */
#include "ui/update_actions.h"

#include "restart/restart_copy.h"
#include "scsi/drive_entry.h"
#include "update/exclusive_access_check.h"
#include "update/pre_update_checks.h"
#include "update/revision_read_back.h"
#include "update/update_history.h"
#include "update/update_worker.h"

UpdateActions EngineUpdateActions() {
    return UpdateActions{
        [] { return ::CheckBeforeUpdate(); },
        [] { return ::StartUpdateWorker(); },
        [] {
            ::JoinUpdateWorker();
            // Nothing more reaches the drive: other programs may have it again.
            ::ReleaseSelectedDrive();
        },
        [] { ::LaunchRestartCopy(); },
        [](const std::function<void()>& betweenTries) {
            // SelectedDrive is read when the dialog calls this, after the join, so the entry read
            // back is the drive that was chosen for the update.
            return ::ReadRevisionBack(DriveTable[SelectedDrive], betweenTries);
        },
        [](const UpdateEnding& ending) { ::RecordUpdate(ending); },
    };
}
