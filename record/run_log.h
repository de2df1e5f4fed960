// The support log of one run: every update and every dry run, from the dialog or the
// terminal, leaves a file that says what the program did to the drive, so that a failure
// still has something to look at once the program has closed.
//
// A run's log lies in the records' folder (record/record_folder.h), one file per run named
// by its start time, the newest kRunLogsKept kept; or in the file `--log FILE` names. It
// holds the header (record/run_log_header.h), a line per command sent
// (record/command_log_line.h), a line when a box is shown, and the footer: the outcome and
// every box's exact text.
//
// A log is never a reason to refuse or to fail an update: when it cannot be written, one
// line on standard error says so and the run goes on without it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/message_box.h"
#include "record/run_log_header.h"

class SupportLog;

// Where runs write their logs, set once at start (app/run_services.cpp) on the GUI thread
// before any run, and only read afterwards. SupportLogFile: the file --log names, empty for
// the records' folder; it is made by the first run and later runs of the process append to
// it. The header names the package folder as the other records do (RunPackageFolder).
extern std::string SupportLogFile;

enum class RunOutcome {
    NotStarted,  // a check refused it, or the user said No: the update did not start
    Failed,
    Completed,
};

// The log of the run on DriveTable[SelectedDrive], from its beginning (before the checks,
// so that a refusal is in it) to the end of its last box. While it lives, every command
// sent is written to it (the command trace is installed) and so is every box shown through
// RunLogBoxes. Threads: made and ended on the GUI thread, while no update worker runs.
class RunLog {
public:
    // Opens the log and writes its header. `simulatedDriveDescription`: the drive in the
    // simulated drive's format, for the header's block of that name; empty writes none.
    explicit RunLog(RunKind kind, const std::string& simulatedDriveDescription = std::string());
    // Writes the footer, stops the command trace and closes the file.
    ~RunLog();
    RunLog(const RunLog&) = delete;
    RunLog& operator=(const RunLog&) = delete;

    // How the run ended (NotStarted until set). `saidOnTerminal`: a verdict printed as a
    // line rather than shown in a box (the dry run's), for the footer.
    void SetOutcome(RunOutcome outcome, const std::string& saidOnTerminal = std::string());

private:
    friend void NoteBoxShown(const std::string& title);
    friend void NoteBoxClosed(const std::string& text, const std::string& title,
                              platform::MessageIcon icon, platform::MessageButtons buttons,
                              int answer);

    RunKind kind_;
    RunOutcome outcome_ = RunOutcome::NotStarted;
    std::string saidOnTerminal_;
    std::unique_ptr<SupportLog> log_;  // null when no log could be opened
    std::vector<std::string> boxes_;   // the footer's record of each box closed
    int boxesShown_ = 0;
};

// The path of the log of the run now open, else of the last run's; empty when no run of
// this process has written one. GUI thread.
std::string CurrentRunLogPath();

// A box about to be shown while a run's log is open (a line in the log's body, at the time
// it appears), and the same box closed with the button that closed it (kept for the
// footer); nothing happens without an open log. GUI thread (boxes are shown there only).
// Called by RunLogBoxes.
void NoteBoxShown(const std::string& title);
void NoteBoxClosed(const std::string& text, const std::string& title, platform::MessageIcon icon,
                   platform::MessageButtons buttons, int answer);
