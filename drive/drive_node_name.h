// The name the records give a drive: its device node, so that a record can be matched with
// the drive attached now.
#pragma once

#include <string>

#include "scsi/drive_entry.h"

// The node of a lettered drive ("/dev/sg1"), or the letter itself ("D:") when the drive
// bus knows no node for it (simulated drives).
std::string LetterNodeName(char letter);

// LetterNodeName for a drive reached by its letter; "ASPI (1,0)" for one found on an ASPI
// host adapter, by adapter and target.
std::string DriveNodeName(const DriveEntry& entry);
