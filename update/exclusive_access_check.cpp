#include "update/exclusive_access_check.h"

#include <string>

#include "config/program_texts.h"
#include "platform/platform.h"
#include "scsi/drive_entry.h"

namespace {

constexpr BilingualText kDriveInUse = {"The drive is in use by another program.",
                                       "ドライブは他のプログラムが使用中です。"};
constexpr BilingualText kHolder = {"\n\nProgram: {name} (process ID {pid})",
                                   "\n\nプログラム: {name} (プロセス ID {pid})"};

// The letter this process holds, '\0' for none. GUI thread only: the checks run there.
char heldLetter = '\0';

}  // namespace

bool HoldSelectedDrive() {
    platform::DriveBus* drives = platform::Platform().Drives;
    if (drives == nullptr) return true;
    const char letter = DriveTable[SelectedDrive].DriveLetter[0];
    // The dialog may update a second drive: the first one is let go.
    if (heldLetter != '\0' && heldLetter != letter) {
        drives->ReleaseExclusive(heldLetter);
        heldLetter = '\0';
    }
    if (letter == '\0') return true;
    const platform::ExclusiveHold hold = drives->HoldExclusive(letter);
    if (!hold.Refused) {
        heldLetter = letter;
        return true;
    }
    std::string text = kDriveInUse.Shown();
    if (hold.HolderPid > 0) {
        const std::string pid = std::to_string(hold.HolderPid);
        text += FillIn(kHolder.Shown(), {{"name", hold.HolderName}, {"pid", pid}});
    }
    platform::ShowMessage(text, kErrorBoxTitle, platform::MessageIcon::Stop,
                          platform::MessageButtons::Ok);
    return false;
}
