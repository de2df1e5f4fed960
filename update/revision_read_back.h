// After a completed update: the firmware revision the drive reports, read with commands that
// only read (TEST UNIT READY until the drive is ready, then INQUIRY), and the sentence that
// tells the user about it. Both monitors use it once the worker has ended; it sends nothing
// while the worker runs, and nothing the update sends before it changes.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "config/program_texts.h"
#include "scsi/drive_entry.h"

// The sentence when the drive reports the package's VERSION, and when it reports another.
extern const BilingualText kRevisionTakenText;
extern const BilingualText kRevisionNotYetText;
// When the drive did not answer INQUIRY.
extern const BilingualText kRevisionUnreadText;

// How long the drive may take to be ready again, on the program's clock.
constexpr uint32_t kReadBackReadyLimitMs = 10000;
constexpr uint32_t kReadBackPollMs = 500;

// Waits until the drive answers TEST UNIT READY with anything but "not ready, in progress"
// or a unit attention (at most kReadBackReadyLimitMs), then reads its revision with INQUIRY:
// bytes 32-35 up to a zero byte, trailing blanks removed. None when INQUIRY failed.
// `betweenTries` runs before every pause (the dialog keeps its window drawn there). Runs on
// the monitor's thread, after the worker has been joined.
std::optional<std::string> ReadRevisionBack(const DriveEntry& entry,
                                            const std::function<void()>& betweenTries = {});

// The package's VERSION without its padding.
std::string PackageVersionText();

// The sentence for what was read back, in the language asked for.
std::string RevisionSentence(const std::optional<std::string>& revision,
                             std::string_view packageVersion, bool japanese);
