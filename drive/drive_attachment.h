// How a drive of the table is attached and its kernel nodes, whichever transport reaches it:
// by its letter on pass-through, or by the SCSI generic node that zvfirm's own ASPI manager
// names for its address.
#pragma once

#include "platform/drive_connection.h"
#include "scsi/drive_entry.h"

// False when it cannot be told: a drive behind a foreign ASPI manager, which does not name
// the kernel device of an address (the checks that need it are then skipped). A simulated
// drive reached through the manager has no node and counts as simulated.
bool DescribeDriveAttachment(const DriveEntry& entry, platform::DriveAttachment* attachment);
