/*
 * Builds the text of a support log's header from state the process already holds: the version, the
 * run kind, the start time, the package files' SHA-256 digests, and the selected drive's display
 * text, stored INQUIRY identity, device nodes and transport. Text from outside passes through
 * LoggedText, and the drive's raw bytes through QuotedBytes, so each field stays on one line.
 * Besides hashing the package files, the only look-up is NodeLine's query of the system's tables
 * for the drive's attachment.
 */
#include "record/run_log_header.h"

#include <cstdio>
#include <cstring>

#include "config/package_checksums.h"
#include "platform/platform.h"
#include "platform/scsi_codes.h"
#include "scsi/drive_entry.h"
#include "scsi/drive_inquiry.h"
#include "scsi/exec_scsi_command.h"

namespace {

// Unknown, and any value not listed, fall through to the text after the switch.
const char* ConnectionName(platform::DriveConnection connection) {
    switch (connection) {
    case platform::DriveConnection::SataAta: return "SATA/ATA";
    case platform::DriveConnection::ScsiSas: return "SCSI/SAS";
    case platform::DriveConnection::Virtio: return "virtio";
    case platform::DriveConnection::UsbBridge: return "USB bridge";
    case platform::DriveConnection::Simulated: return "simulated";
    case platform::DriveConnection::Unknown: break;
    }
    return "connection unknown";
}

// Four characters and the terminator fit in the buffer: 0x0a becomes "\x0a".
std::string Escaped(uint8_t byte) {
    char escaped[8];
    std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
    return escaped;
}

// Shows the vendor, product and revision fields quoted byte for byte, and byte 3 in hex.
std::string IdentityLine(const DriveInquiryAnswer& inquiry) {
    char byte3[8];
    std::snprintf(byte3, sizeof byte3, "0x%02x", inquiry.Bytes[3]);
    return "inquiry: vendor " +
           QuotedBytes(inquiry.Bytes + scsi::kInquiryVendorOffset, scsi::kInquiryVendorLength) +
           " product " +
           QuotedBytes(inquiry.Bytes + scsi::kInquiryProductOffset, scsi::kInquiryProductLength) +
           " revision " +
           QuotedBytes(inquiry.Bytes + scsi::kInquiryRevisionOffset, scsi::kInquiryRevisionLength) +
           " byte 3 " + byte3 + "\n";
}

std::string NodeLine(const DriveEntry& entry) {
    // Under the ASPI manager a drive is addressed by host adapter, target and LUN; under
    // pass-through, by its letter and the system's nodes for it.
    if (UsePassThrough == 0) {
        return "node: ASPI host adapter " + std::to_string(entry.HaId) + ", target " +
               std::to_string(entry.Target) + ", LUN " + std::to_string(entry.Lun) + "\n";
    }
    // Only the first character of DriveLetter is used, and it is escaped like any other outside
    // text.
    const char letter = entry.DriveLetter[0];
    std::string line = "node: drive " + LoggedText(std::string_view(&letter, 1)) + ":";
    platform::DriveBus* drives = platform::Platform().Drives;
    // Without a drive bus the line ends at the letter, with no nodes and no connection.
    if (drives == nullptr) return line + "\n";
    // Read from the system's device tables, not from the drive.
    const platform::DriveAttachment attachment = drives->DescribeAttachment(letter);
    // Either node may be unknown, and an empty one is left out.
    for (const std::string& node : {attachment.BlockNode, attachment.GenericNode})
        if (!node.empty()) line += " " + LoggedText(node);
    return line + " (" + ConnectionName(attachment.Connection) + ")\n";
}

std::string LocalTime(std::time_t when) {
    std::tm local{};
    localtime_r(&when, &local);
    char text[64];
    // %z adds the zone's offset, so this local time can be matched to the UTC stamp in the file's
    // name.
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S %z", &local);
    return text;
}

}  // namespace

// Bytes from 0x80 up are kept, so UTF-8 sequences pass through whole. Only C0 controls and DEL
// become escapes, which stops a newline in a name from splitting a log line.
std::string LoggedText(std::string_view text) {
    std::string logged;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F)
            logged += Escaped(byte);
        else
            logged += c;
    }
    return logged;
}

std::string QuotedBytes(const uint8_t* bytes, size_t count) {
    std::string quoted = "\"";
    for (size_t i = 0; i < count; ++i) {
        const uint8_t byte = bytes[i];
        // The quote and the backslash are escaped as well, so the closing quote and every escape
        // stay unambiguous: the bytes A, a quote and zero give "A\x22\x00" between the quotes.
        if (byte >= 0x20 && byte < 0x7F && byte != '"' && byte != '\\')
            quoted += static_cast<char>(byte);
        else
            quoted += Escaped(byte);
    }
    return quoted + "\"";
}

std::string RunLogHeader(RunKind kind, std::time_t began, const std::string& packageFolder,
                         const std::string& simulatedDriveDescription) {
    std::string header = "zvfirm support log\n";
    header += std::string("version: zvfirm ") + ZVFIRM_VERSION + "\n";
    header += kind == RunKind::Update
                  ? "run: update\n"
                  : "run: dry run (commands that change the drive are answered by zvfirm and "
                    "not sent)\n";
    header += "began: " + LocalTime(began) + "\n";
    header += "package folder: " +
              (packageFolder.empty() ? std::string("(the current directory)")
                                     : LoggedText(packageFolder)) +
              "\n";
    for (const PackageFileHash& file : HashPackageFiles()) {
        // A package file that could not be hashed is still listed, with "unreadable" where its
        // digest would be.
        header += "sha256 " + (file.Hex.empty() ? std::string("unreadable") : file.Hex) + "  " +
                  LoggedText(file.Name) + "\n";
    }

    const DriveEntry& entry = DriveTable[SelectedDrive];
    header += "drive " + std::to_string(SelectedDrive) + ": " +
              LoggedText(std::string_view(entry.DisplayText,
                                          strnlen(entry.DisplayText, sizeof entry.DisplayText))) +
              "\n";
    header += IdentityLine(DriveInquiry[SelectedDrive]);
    header += NodeLine(entry);
    header += UsePassThrough != 0 ? "transport: pass-through (SG_IO)\n"
                                  : "transport: ASPI manager (libzvaspi32.so)\n";

    if (!simulatedDriveDescription.empty()) {
        header += "simulated-drive description:\n" + simulatedDriveDescription;
        // The description gets a final newline, so the end marker always sits on a line of its
        // own.
        if (simulatedDriveDescription.back() != '\n') header += "\n";
        header += "end of simulated-drive description\n";
    }
    // Describes the command lines' fields once, so that a reader can tell what each column is.
    header +=
        "commands: time since the run began, command, command block, direction and data "
        "length, SCSI status, sense data (when there is any), result, time taken\n";
    return header;
}
