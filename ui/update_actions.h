// What the main dialog asks of the update engine and of the restart: one record of calls,
// so that the dialog can be run with substitutes in place of the real ones.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "update/update_history.h"

struct UpdateActions {
    // The checks made before an update; true when it may start. They show their own boxes.
    std::function<bool()> CheckBeforeUpdate;
    // Starts the update worker (ChunkCounter and WorkerState are 1 already); false when no
    // thread could be started.
    std::function<bool()> StartWorker;
    // Waits until a started worker has ended, then lets go of the drive the checks held;
    // returns at once when no worker runs. Called as soon as the worker's outcome is known.
    std::function<void()> JoinWorker;
    // Starts the temporary copy that restarts the computer.
    std::function<void()> LaunchRestartCopy;
    // After a completed update, once the worker has been joined: the revision the drive
    // reports now (update/revision_read_back.h); `betweenTries` keeps the window drawn while
    // the drive gets ready. Not set: nothing is read and no sentence is shown.
    std::function<std::optional<std::string>(const std::function<void()>& betweenTries)>
        ReadRevisionBack;
    // Appends the update's record to the history (update/update_history.h). Not set:
    // nothing is recorded.
    std::function<void(const UpdateEnding& ending)> RecordUpdate;
};

// The real engine and restart.
UpdateActions EngineUpdateActions();
