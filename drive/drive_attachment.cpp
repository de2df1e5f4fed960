/*
 * Finds how a table drive is attached, asking the drive bus by letter, or through the ASPI
 * manager's node name, and returns false when neither route applies.
 */
#include "drive/drive_attachment.h"

#include <string>

#include "platform/platform.h"
#include "scsi/aspi_transport.h"
#include "scsi/exec_scsi_command.h"

bool DescribeDriveAttachment(const DriveEntry& entry, platform::DriveAttachment* attachment) {
    platform::DriveBus* drives = platform::Platform().Drives;
    if (drives == nullptr) return false;
    if (entry.DriveLetter[0] != '\0') {
        *attachment = drives->DescribeAttachment(entry.DriveLetter[0]);
        return true;
    }
    // A letterless entry on pass-through has no ASPI manager to name its node.
    if (UsePassThrough != 0) return false;
    std::string node;
    if (!AspiDeviceNode(entry, &node)) return false;
    if (node.empty()) {
        *attachment = {};
        attachment->Connection = platform::DriveConnection::Simulated;
        return true;
    }
    *attachment = drives->DescribeGenericNode(node);
    return true;
}
