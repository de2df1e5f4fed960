// The update of one discovered drive from the terminal, and its dry run.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cli/dry_run_services.h"

// How an update or a dry run from the terminal ended, for the --json document.
struct TerminalUpdateEnd {
    // A dry run "completes" or "fails" as the update would with its plan.
    enum class Outcome { NotStarted, Failed, Completed };
    Outcome outcome = Outcome::NotStarted;
    // What the terminal said of the end, when no message box said it (the dry run's
    // verdict, an update that could not start); empty otherwise.
    std::string text;
    std::vector<PlannedStep> plan;  // the dry run's plan
    // After a completed update: the revision the drive reported; none when not read.
    std::optional<std::string> revisionReadBack;
};

// Runs the checks and the update of DriveTable[SelectedDrive] in the terminal (`dryRun`:
// the checks and the plan, nothing that changes the drive is sent). Questions go through
// the registered message boxes. True on success. With `end`, the dry run's plan and the
// package's hashes are not printed: they go, with how the run ended, into *end.
bool RunTerminalUpdate(bool dryRun, TerminalUpdateEnd* end = nullptr);
