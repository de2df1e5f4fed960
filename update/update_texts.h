// The texts of an update that the main dialog and the terminal both show: the status lines
// of the monitor and the boxes of its outcome. The boxes' titles are kErrorBoxTitle and
// kInformationBoxTitle (config/program_texts.h).
#pragma once

#include "config/program_texts.h"

namespace update_texts {

// Status lines as the dialog's status line shows them: each begins with one blank, a margin
// inside the sunken frame. The terminal prints them without it (WithoutMargin).
extern const BilingualText kPromptStatus;
extern const BilingualText kTransferringStatus;
extern const BilingualText kRunningStatus;  // the flash and the secondary image
extern const BilingualText kCompletedStatus;

// The failure box: this text, then LastErrorText directly after it.
extern const BilingualText kFailedBox;
// The success box when no restart question follows (the terminal never asks it).
extern const BilingualText kCompletedBox;
// The success box of the dialog that asks whether to restart the computer.
extern const BilingualText kRestartQuestionBox;
// The failure box's detail when no thread could be started for the worker (the worker
// then never writes a text of its own).
extern const BilingualText kNoWorkerThread;
// Written on standard error, one line, when a signal that would end the program (Ctrl+C, a
// closed terminal, a logout) arrives during an update and is refused.
extern const BilingualText kInterruptRefused;

// `status` without its leading blank.
const char* WithoutMargin(const char* status);

}  // namespace update_texts
