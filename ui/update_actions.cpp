#include "ui/update_actions.h"

#include "restart/restart_copy.h"
#include "update/exclusive_access_check.h"
#include "update/pre_update_checks.h"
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
    };
}
