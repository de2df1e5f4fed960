/*
 * Names a drive for the records by its device node, by its letter, or by ASPI adapter and target.
 */
#include "drive/drive_node_name.h"

#include "platform/platform.h"

std::string LetterNodeName(char letter) {
    platform::DriveBus* drives = platform::Platform().Drives;
    std::string node = drives != nullptr ? drives->DescribeNode(letter).Path : "";
    // An empty path, or no drive bus at all, gives the letter form, for example 'E' becomes "E:".
    return node.empty() ? std::string(1, letter) + ":" : node;
}

std::string DriveNodeName(const DriveEntry& entry) {
    if (entry.DriveLetter[0] != '\0') return LetterNodeName(entry.DriveLetter[0]);
    return "ASPI (" + std::to_string(entry.HaId) + "," + std::to_string(entry.Target) + ")";
}
