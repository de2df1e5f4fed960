#include "update/exclusive_access_check.h"

#include <string>

#include "config/program_texts.h"
#include "platform/platform.h"
#include "scsi/aspi_transport.h"
#include "scsi/drive_entry.h"
#include "scsi/exec_scsi_command.h"

namespace {

constexpr BilingualText kDriveInUse = {"The drive is in use by another program.",
                                       "ドライブは他のプログラムが使用中です。"};
constexpr BilingualText kHolder = {"\n\nProgram: {name} (process ID {pid})",
                                   "\n\nプログラム: {name} (プロセス ID {pid})"};

// The drive this process holds. GUI thread only: the checks run there.
struct HeldDrive {
    bool held = false;
    bool throughAspi = false;  // held by the ASPI manager, at `address`
    char letter = '\0';        // held by the drive bus, by its letter
    DriveEntry address{};
};
HeldDrive heldDrive;

bool SameDrive(const HeldDrive& held, const DriveEntry& entry) {
    if (held.throughAspi)
        return entry.DriveLetter[0] == '\0' && held.address.HaId == entry.HaId &&
               held.address.Target == entry.Target && held.address.Lun == entry.Lun;
    return held.letter == entry.DriveLetter[0];
}

platform::ExclusiveHold Hold(const DriveEntry& entry) {
    if (entry.DriveLetter[0] != '\0') {
        platform::DriveBus* drives = platform::Platform().Drives;
        return drives != nullptr ? drives->HoldExclusive(entry.DriveLetter[0])
                                 : platform::ExclusiveHold{};
    }
    // The ASPI manager opens the drive's node for its requests itself: an exclusive open by
    // the program would lock it out, so the manager makes the exclusive open and sends its
    // requests through it. A foreign manager cannot be asked and holds nothing.
    if (UsePassThrough != 0) return {};
    const AspiHold aspi = AspiHoldDevice(entry);
    platform::ExclusiveHold hold;
    hold.Refused = aspi.Refused;
    hold.HolderName = aspi.HolderName;
    hold.HolderPid = aspi.HolderPid;
    return hold;
}

}  // namespace

bool HoldSelectedDrive() {
    const DriveEntry& entry = DriveTable[SelectedDrive];
    // The dialog may update a second drive: the first one is let go.
    if (heldDrive.held && !SameDrive(heldDrive, entry)) ReleaseSelectedDrive();
    // Asking again for a drive held already does nothing more.
    const platform::ExclusiveHold hold = Hold(entry);
    if (!hold.Refused) {
        heldDrive.held = true;
        heldDrive.throughAspi = entry.DriveLetter[0] == '\0';
        heldDrive.letter = entry.DriveLetter[0];
        heldDrive.address = entry;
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

void ReleaseSelectedDrive() {
    if (!heldDrive.held) return;
    if (heldDrive.throughAspi) {
        if (UsePassThrough == 0) AspiReleaseDevice(heldDrive.address);
    } else if (platform::DriveBus* drives = platform::Platform().Drives; drives != nullptr) {
        drives->ReleaseExclusive(heldDrive.letter);
    }
    heldDrive = {};
}
