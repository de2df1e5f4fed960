// CUpdateDlg: the program's main window. The user picks a drive and presses UPDATE; the
// progress monitor then starts the update worker and follows ChunkCounter and WorkerState
// on the progress bar and the status line until the worker has succeeded or failed.
#pragma once

#include <QDialog>
#include <QIcon>

#include <string>

#include "config/program_texts.h"
#include "platform/refused_signals.h"
#include "ui/dialog_layout.h"
#include "ui/update_actions.h"
#include "update/progress_reading.h"

class CColorLabel;
class QComboBox;
class QProgressBar;
class QPushButton;

class CUpdateDlg : public QDialog {
public:
    // Builds the window from its template and loads the program icon; reads no
    // configuration.
    explicit CUpdateDlg(UpdateActions actions, QWidget* parent = nullptr);

    // Initialises and runs the dialog modally: 1 (OK) only when an update succeeded and the
    // user asked for the restart (the restart copy has been started then), else 2. Waits
    // for the worker before it returns.
    int DoModal();

    // Icon, status line font, title, drive list, focus and the prompt.
    void OnInitDialog();
    // The selection changed: it becomes SelectedDrive, and UPDATE is enabled only for a
    // drive not updated yet.
    void OnDriveSelChange();
    // The UPDATE button or Enter: checks, update, outcome, restart question.
    void OnUpdate();
    // Starts the worker and follows it to its end on the GUI thread, with user input
    // dropped meanwhile. 1 when the update succeeded, 0 when it failed.
    int RunUpdateWithProgress();

    QComboBox* DriveList() const { return driveList_; }
    QProgressBar* Progress() const { return progress_; }
    CColorLabel* StatusLine() const { return status_; }
    QPushButton* UpdateButton() const { return updateButton_; }
    QPushButton* ExitButton() const { return exitButton_; }
    const QIcon& ProgramIcon() const { return icon_; }

private:
    // Draws the window at once, and lets the event loop run with user input dropped; the
    // monitor's poll, so it also says when a signal was refused.
    void Repaint();
    // Writes the terminal's line on standard error when a signal that would end the program
    // was refused since the last call: whoever pressed Ctrl+C learns why nothing happens.
    void SayWhenASignalWasRefused();
    void SetStatus(const BilingualText& text);
    void AdvanceBar();
    // The monitor with input dropped: the phases in turn, and the completion when the
    // worker succeeded. Each phase follows the worker until it leaves the phase and gives
    // the last reading.
    ProgressReading FollowWorker();
    ProgressReading FollowTransfer(ProgressReader& reader);
    ProgressReading FollowFlash(ProgressReader& reader, int seconds);
    ProgressReading FollowSecondaryImage(ProgressReader& reader);
    void FinishRecord(const ProgressReading& reading);
    int Failure(const std::string& text);

    // After a completed update: what the drive reported, shown once the outcome box has
    // closed; empty when nothing was read.
    std::string readBackSentence_;
    UpdateActions actions_;
    // While an update runs, the signals refused meanwhile; null otherwise. GUI thread only.
    platform::RefusedSignals* refused_ = nullptr;
    ui::DialogControls controls_;
    QComboBox* driveList_;
    QProgressBar* progress_;
    CColorLabel* status_;
    QPushButton* updateButton_;
    QPushButton* exitButton_;
    QIcon icon_;
};
