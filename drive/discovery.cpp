/*
 * Fills DriveTable and DriveInquiry with the optical drives that IdentifyCandidate accepts and
 * returns how many it stored. UsePassThrough chooses between the drive-letter walk and the ASPI
 * adapter walk. Each walk prepares the candidate directly in DriveTable[count] and advances count
 * only on acceptance, so a rejected candidate's slot is overwritten by the next one.
 */
#include "drive/discovery.h"

#include <cstring>

#include "drive/display_text.h"
#include "drive/identify_candidate.h"
#include "platform/platform.h"
#include "platform/scsi_codes.h"
#include "scsi/aspi_transport.h"
#include "scsi/command_run.h"
#include "scsi/drive_inquiry.h"
#include "scsi/exec_scsi_command.h"

namespace {

// Used when an adapter reports zero targets in HA_Unique byte 3.
constexpr uint32_t kDefaultTargetCount = 8;
// The walks stop when the table is full; further drives are not listed.
constexpr uint32_t kTableSize = kDriveTableSize;

// Walks every target of every ASPI host adapter.
uint32_t DiscoverOnAspiAdapters() {
    SRB_HAInquiry* answer = nullptr;
    // Adapter 0's answer gives the number of adapters; if that inquiry fails, no drive is listed.
    if (AspiHostAdapterInquiry(0, &answer) != 0) return 0;
    const uint32_t adapterCount = answer->HA_Count;

    uint32_t count = 0;
    for (uint32_t adapter = 0; adapter < adapterCount; ++adapter) {
        // An adapter whose own inquiry fails is skipped, and the walk continues with the next.
        if (AspiHostAdapterInquiry(static_cast<uint8_t>(adapter), &answer) != 0) continue;
        // HA_Unique bytes 0 and 1: the alignment mask, low byte first.
        const uint32_t alignMask = static_cast<uint32_t>(answer->HA_Unique[0]) |
                                   (static_cast<uint32_t>(answer->HA_Unique[1]) << 8);
        uint32_t targetCount = answer->HA_Unique[3];
        if (targetCount == 0) targetCount = kDefaultTargetCount;

        for (uint32_t target = 0; target < targetCount; ++target) {
            DriveEntry& entry = DriveTable[count];
            entry.HaId = static_cast<uint8_t>(adapter);
            entry.Target = static_cast<uint8_t>(target);
            // Only LUN 0 of each target is probed.
            entry.Lun = 0;
            // Cleared so that the probe commands use their natural lengths until IdentifyCandidate
            // reads the ATAPI version.
            entry.Atapi = 0;
            entry.AlignMask = alignMask;

            uint8_t deviceType = 0;
            if (AspiGetDeviceType(entry, &deviceType) != 0 ||
                deviceType != scsi::kDeviceTypeCdrom) {
                continue;
            }
            // The increment is reached only after acceptance, so the table limit counts accepted
            // drives, not probed targets.
            if (IdentifyCandidate(entry, FormatAspiDisplayText, &DriveInquiry[count]) &&
                ++count == kTableSize) {
                return count;
            }
        }
    }
    return count;
}

// Tries the drive letters A to Z and sends commands only to the optical drives.
uint32_t DiscoverOnDriveLetters() {
    const CommandRun walk;
    uint32_t count = 0;
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
        DriveEntry& entry = DriveTable[count];
        // Clears the whole field so that no bytes from an earlier rejected candidate remain after
        // the single letter.
        std::memset(entry.DriveLetter, 0, sizeof(entry.DriveLetter));
        entry.DriveLetter[0] = letter;
        entry.HaId = 0;
        entry.Target = 0;
        entry.Lun = 0;
        entry.Atapi = 0;

        // The ASPI address fields stay zero here; the letter alone identifies the drive.
        if (platform::Platform().Drives->DriveType(letter) != platform::kDriveCdrom) continue;
        if (IdentifyCandidate(entry, FormatLetterDisplayText, &DriveInquiry[count]) &&
            ++count == kTableSize) {
            return count;
        }
    }
    return count;
}

}  // namespace

uint32_t DiscoverDrives() {
    // Nonzero selects the letter walk; zero walks the ASPI adapters.
    return UsePassThrough != 0 ? DiscoverOnDriveLetters() : DiscoverOnAspiAdapters();
}
