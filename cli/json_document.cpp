/*
 * Builds the parts of the --json document and turns the document into text. PackageJson takes the
 * folder and version from Config and a hash for each file from HashPackageFiles. DriveJson reads
 * the drive's entry and its stored INQUIRY bytes, and asks the platform's drive bus about the
 * attachment only for a drive that has a letter. StepJson maps a planned step onto kind, command
 * block, length or wait and text. JsonText writes the finished document with replacement
 * characters in place of bytes that are not UTF-8.
 */
#include "cli/json_document.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string_view>

#include "config/package_checksums.h"
#include "config/update_config.h"
#include "platform/drive_connection.h"
#include "platform/platform.h"
#include "platform/scsi_codes.h"
#include "scsi/drive_entry.h"
#include "scsi/drive_inquiry.h"

namespace {

using json = nlohmann::ordered_json;

// An INQUIRY field: blank-padded and not zero-terminated; ends early at a zero byte.
std::string Field(const void* bytes, size_t length) {
    // strnlen stops at the first zero byte or at `length`, and then trailing blanks are trimmed:
    // "ABC  " with length 5 gives "ABC".
    std::string_view text(static_cast<const char*>(bytes),
                          strnlen(static_cast<const char*>(bytes), length));
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    return std::string(text);
}

// Unknown, and any value the switch does not name, ends as "unknown".
const char* ConnectionId(platform::DriveConnection connection) {
    switch (connection) {
    case platform::DriveConnection::SataAta: return "sata-ata";
    case platform::DriveConnection::ScsiSas: return "scsi-sas";
    case platform::DriveConnection::Virtio: return "virtio";
    case platform::DriveConnection::UsbBridge: return "usb-bridge";
    case platform::DriveConnection::Simulated: return "simulated";
    case platform::DriveConnection::Unknown: break;
    }
    return "unknown";
}

// Wait, and any value the switch does not name, ends as "wait".
const char* StepKind(PlannedStep::Kind kind) {
    switch (kind) {
    case PlannedStep::Kind::Sent: return "sent";
    case PlannedStep::Kind::NotSent: return "not-sent";
    case PlannedStep::Kind::Wait: break;
    }
    return "wait";
}

}  // namespace

json PackageJson(const std::string& packageFolder) {
    std::error_code error;
    std::filesystem::path folder =
        std::filesystem::absolute(packageFolder.empty() ? "." : packageFolder, error);
    if (error) folder = packageFolder;
    json files = json::array();
    for (const PackageFileHash& file : HashPackageFiles())
        files.push_back(
            {{"name", file.Name}, {"sha256", file.Hex.empty() ? json(nullptr) : json(file.Hex)}});
    return {{"folder", folder.lexically_normal().string()},
            {"version", Field(Config.Version, sizeof Config.Version - 1)},
            {"files", std::move(files)}};
}

json DriveJson(uint32_t index) {
    const DriveEntry& entry = DriveTable[index];
    // The identity as discovery read it: the drive is sent nothing more to be listed.
    const uint8_t* inquiry = DriveInquiry[index].Bytes;
    // A drive with a letter is reached through pass-through. Without a letter, or without a drive
    // bus, the attachment stays as it was constructed.
    const bool byLetter = entry.DriveLetter[0] != '\0';

    platform::DriveAttachment attachment;
    platform::DriveBus* drives = platform::Platform().Drives;
    if (byLetter && drives != nullptr)
        attachment = drives->DescribeAttachment(entry.DriveLetter[0]);

    return {{"index", index},
            {"display",
             std::string(entry.DisplayText, strnlen(entry.DisplayText, sizeof entry.DisplayText))},
            {"vendor", Field(inquiry + scsi::kInquiryVendorOffset, scsi::kInquiryVendorLength)},
            {"product", Field(inquiry + scsi::kInquiryProductOffset, scsi::kInquiryProductLength)},
            {"revision", Field(entry.Revision, sizeof entry.Revision)},
            {"transport", byLetter ? "pass-through" : "aspi"},
            {"connection", ConnectionId(attachment.Connection)},
            {"nodes", {{"block", attachment.BlockNode}, {"generic", attachment.GenericNode}}}};
}

json StepJson(const PlannedStep& step) {
    // Length is a wait time for a wait step and a data length for any other step. A wait with
    // Length 500 gives data_length 0 and wait_ms 500.
    const bool wait = step.Type == PlannedStep::Kind::Wait;
    return {{"kind", StepKind(step.Type)},
            {"cdb", CdbHex(step.Cdb)},
            {"data_length", wait ? 0u : step.Length},
            {"wait_ms", wait ? step.Length : 0u},
            {"text", DescribeStep(step)}};
}

std::string JsonText(const json& document) {
    // A drive's or a package's bytes need not be UTF-8; the default handler would throw.
    return document.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}
