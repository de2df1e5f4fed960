// A drive's answers (drive_answers.h) written as a simulated-drive description (the format of
// sim/README.md): loaded as ZVFIRM_SIMULATE, it gives a drive that answers the read-only
// commands as the described one did, and that the program therefore lists alike.
#pragma once

#include <string>

#include "drive/drive_answers.h"

// One [drive] section with comments; pure, the same answers give the same text.
std::string DriveDescriptionText(const DriveAnswers& answers);
