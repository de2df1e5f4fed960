#include "record/run_log.h"

#include <chrono>
#include <cstdio>
#include <ctime>

#include <unistd.h>

#include "config/program_texts.h"
#include "record/record_folder.h"
#include "record/run_log_file.h"
#include "record/run_package_folder.h"
#include "record/support_log.h"
#include "scsi/exec_scsi_command.h"

std::string SupportLogFile;

namespace {

constexpr BilingualText kNotWritten{
    "zvfirm: the support log could not be written ({reason}); zvfirm goes on without it.",
    "zvfirm: サポートログを書き込めませんでした（{reason}）。ログなしで続けます。"};

// Threads: GUI thread only, like the runs that set them.
RunLog* currentRun = nullptr;
std::string lastLogPath;
// The file --log names, made by the first run that writes to it and kept open, so that the
// dialog's later runs add to it rather than fail on the file the first one made.
int namedLogFd = -1;
std::string namedLogPath;  // the file namedLogFd was made as

void SayNotWritten(const std::string& reason) {
    std::fprintf(stderr, "%s\n", FillIn(kNotWritten.Shown(), {{"reason", reason}}).c_str());
}

// The run's file: the named one, else a new one in the records' folder (and the oldest
// beyond those kept go). Fd -1 with the reason when there is none.
CreatedLog OpenRunFile(std::time_t began, bool* owned) {
    *owned = true;
    if (!SupportLogFile.empty()) {
        *owned = false;
        if (namedLogFd >= 0 && namedLogPath == SupportLogFile)
            return CreatedLog{namedLogFd, SupportLogFile, ""};
        if (namedLogFd >= 0) close(namedLogFd);
        CreatedLog named = CreateNamedLog(SupportLogFile);
        namedLogFd = named.Fd;
        namedLogPath = SupportLogFile;
        return named;
    }
    CreatedLog log;
    const int folder = OpenRecordFolder(&log.Error);
    if (folder < 0) return log;
    log = CreateRunLog(folder, RecordFolder, began);
    if (log.Fd >= 0) RemoveOldRunLogs(folder, kRunLogsKept);
    close(folder);
    return log;
}

const char* AnswerName(int answer) {
    switch (answer) {
    case platform::kIdOk: return "ok";
    case platform::kIdCancel: return "cancel";
    case platform::kIdYes: return "yes";
    case platform::kIdNo: return "no";
    default: return "other";
    }
}

// The text as shown, line breaks and all; only the control characters that a terminal
// would obey (when the log is printed) are written escaped.
std::string ShownText(const std::string& text) {
    std::string kept;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte < 0x20 && c != '\n' && c != '\r' && c != '\t') || byte == 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
            kept += escaped;
        } else {
            kept += c;
        }
    }
    return kept;
}

std::string SinceBegan(const SupportLog& log) {
    char text[32];
    std::snprintf(
        text, sizeof text, "+%.6f s",
        std::chrono::duration<double>(std::chrono::steady_clock::now() - log.Began()).count());
    return text;
}

const char* OutcomeName(RunKind kind, RunOutcome outcome) {
    if (kind == RunKind::DryRun) {
        switch (outcome) {
        case RunOutcome::NotStarted: return "the update would not start";
        case RunOutcome::Failed: return "the update would fail";
        case RunOutcome::Completed: return "the update would run to its end";
        }
    }
    switch (outcome) {
    case RunOutcome::NotStarted: return "not started (refused by a check, or stopped by the user)";
    case RunOutcome::Failed: return "failed";
    case RunOutcome::Completed: return "completed";
    }
    return "?";
}

}  // namespace

RunLog::RunLog(RunKind kind, const std::string& simulatedDriveDescription) : kind_(kind) {
    // One log per run; a run inside a run (never made by the program) writes none.
    if (currentRun != nullptr) return;
    const std::time_t began = std::time(nullptr);
    bool owned = true;
    const CreatedLog file = OpenRunFile(began, &owned);
    if (file.Fd < 0) {
        SayNotWritten(file.Error);
        return;
    }
    log_ = std::make_unique<SupportLog>(file.Fd, owned, file.Path, UsePassThrough != 0);
    currentRun = this;
    lastLogPath = file.Path;
    log_->Write(RunLogHeader(kind, began, RunPackageFolder, simulatedDriveDescription));
    InstallCommandTrace(log_.get());
}

RunLog::~RunLog() {
    if (log_ == nullptr) return;
    InstallCommandTrace(nullptr);
    std::string footer = std::string("outcome: ") + OutcomeName(kind_, outcome_) + "\n";
    for (const std::string& box : boxes_) footer += box;
    if (!saidOnTerminal_.empty()) {
        footer += "said on the terminal:\n" + ShownText(saidOnTerminal_);
        if (saidOnTerminal_.back() != '\n') footer += "\n";
    }
    footer += "end of log\n";
    log_->Write(footer);
    const std::string failure = log_->Failure();
    if (!failure.empty()) SayNotWritten(log_->Path() + ": " + failure);
    currentRun = nullptr;
}

void RunLog::SetOutcome(RunOutcome outcome, const std::string& saidOnTerminal) {
    outcome_ = outcome;
    saidOnTerminal_ = saidOnTerminal;
}

std::string CurrentRunLogPath() { return lastLogPath; }

void NoteBoxShown(const std::string& title) {
    if (currentRun == nullptr || currentRun->log_ == nullptr) return;
    RunLog& run = *currentRun;
    run.log_->Write(SinceBegan(*run.log_) + "  box " + std::to_string(++run.boxesShown_) +
                    " shown: [" + ShownText(title) + "]\n");
}

void NoteBoxClosed(const std::string& text, const std::string& title, platform::MessageIcon icon,
                   platform::MessageButtons buttons, int answer) {
    if (currentRun == nullptr || currentRun->log_ == nullptr) return;
    RunLog& run = *currentRun;
    std::string box = "box " + std::to_string(run.boxes_.size() + 1) + ": [" + ShownText(title) +
                      "] icon=" + platform::MessageIconName(icon) +
                      " buttons=" + platform::MessageButtonsName(buttons) +
                      " answer=" + AnswerName(answer) + "\n" + ShownText(text);
    if (text.empty() || text.back() != '\n') box += "\n";
    run.boxes_.push_back(box + "\n");
}
