/*
 * Builds the command block of each drive command and passes it with its data and direction to
 * ExecScsiCommand. Every block starts as a zeroed array of kCdbSize bytes, and multi-byte fields
 * are written most significant byte first. The length sent is the command's own length, or
 * kCdbSize for a drive marked Atapi; the two vendor commands always send kCdbSize. INQUIRY takes
 * its opcode from Config.MelcoInquiry.
 */
#include "drive/commands.h"

#include "config/update_config.h"
#include "platform/scsi_codes.h"
#include "scsi/exec_scsi_command.h"

namespace {

using scsi::kCdbSize;

// ATAPI devices take every command as a 12-byte packet.
uint8_t StandardLength(const DriveEntry& entry, uint8_t naturalLength) {
    return entry.Atapi != 0 ? kCdbSize : naturalLength;
}

// Keeps only the low 24 bits: 0x0123456 is written 12 34 56, and the leading 0 is dropped.
void PutBigEndian24(uint8_t* field, uint32_t value) {
    field[0] = static_cast<uint8_t>(value >> 16);
    field[1] = static_cast<uint8_t>(value >> 8);
    field[2] = static_cast<uint8_t>(value);
}

void PutBigEndian32(uint8_t* field, uint32_t value) {
    // The top byte goes first; the remaining three are written by the 24-bit helper.
    field[0] = static_cast<uint8_t>(value >> 24);
    PutBigEndian24(field + 1, value);
}

void PutBigEndian16(uint8_t* field, uint16_t value) {
    field[0] = static_cast<uint8_t>(value >> 8);
    field[1] = static_cast<uint8_t>(value);
}

// WRITE BUFFER and READ BUFFER share one block layout.
void FillBufferCdb(uint8_t* cdb, uint8_t opcode, uint8_t mode, uint8_t bufferId,
                   uint32_t bufferOffset, uint32_t length) {
    cdb[0] = opcode;
    cdb[1] = mode;
    cdb[2] = bufferId;
    // Bytes 3-5 hold the buffer offset and bytes 6-8 the transfer length, each 24 bits wide.
    PutBigEndian24(cdb + 3, bufferOffset);
    PutBigEndian24(cdb + 6, length);
}

// The transport never writes outgoing data; it sends it as it is or from an aligned copy.
uint8_t* OutgoingData(const uint8_t* data) { return const_cast<uint8_t*>(data); }

}  // namespace

ScsiResult Inquiry(const DriveEntry& entry, uint8_t* buffer, uint32_t allocationLength) {
    // The CDB field is one byte; the transfer asks for exactly what the drive is told.
    const auto length = static_cast<uint8_t>(allocationLength);
    uint8_t cdb[kCdbSize] = {};
    // Only the value 1 selects the vendor opcode; any other setting sends the standard INQUIRY.
    cdb[0] = Config.MelcoInquiry == 1 ? scsi::kOpMelcoInquiry : scsi::kOpInquiry;
    // Byte 4 is the allocation length; discovery asks for 36 bytes, which fits.
    cdb[4] = length;
    return ExecScsiCommand(entry, buffer, length, cdb, StandardLength(entry, 6), kDirIn);
}

ScsiResult TestUnitReady(const DriveEntry& entry) {
    uint8_t cdb[kCdbSize] = {};
    cdb[0] = scsi::kOpTestUnitReady;
    return ExecScsiCommand(entry, nullptr, 0, cdb, StandardLength(entry, 6), kDirNone);
}

ScsiResult WriteBuffer(const DriveEntry& entry, const uint8_t* data, uint32_t length,
                       uint32_t bufferOffset, uint8_t mode, uint8_t bufferId) {
    uint8_t cdb[kCdbSize] = {};
    FillBufferCdb(cdb, scsi::kOpWriteBuffer, mode, bufferId, bufferOffset, length);
    // Length 0 without data is still a data-out command: the drive expects the direction.
    return ExecScsiCommand(entry, OutgoingData(data), length, cdb, StandardLength(entry, 10),
                           kDirOut);
}

ScsiResult ReadBuffer(const DriveEntry& entry, uint8_t* buffer, uint32_t length,
                      uint32_t bufferOffset, uint8_t mode, uint8_t bufferId) {
    uint8_t cdb[kCdbSize] = {};
    FillBufferCdb(cdb, scsi::kOpReadBuffer, mode, bufferId, bufferOffset, length);
    return ExecScsiCommand(entry, buffer, length, cdb, StandardLength(entry, 10), kDirIn);
}

ScsiResult StartStopUnit(const DriveEntry& entry, uint8_t loadEjectStart, uint8_t immediate) {
    uint8_t cdb[kCdbSize] = {};
    cdb[0] = scsi::kOpStartStopUnit;
    // Only bit 0 of `immediate` is kept, so any odd value requests an immediate return.
    cdb[1] = immediate & 1;
    // Bits outside the load/eject/start field are masked off.
    cdb[4] = loadEjectStart & scsi::kLoadEjectStartBits;
    return ExecScsiCommand(entry, nullptr, 0, cdb, StandardLength(entry, 6), kDirNone);
}

ScsiResult ReadBoardInfo(const DriveEntry& entry, uint8_t* buffer, uint16_t length,
                         uint32_t address) {
    uint8_t cdb[kCdbSize] = {};
    cdb[0] = scsi::kOpReadBoardInfo;
    // Bytes 4-7 hold the record address and bytes 8-9 the length; the full block is sent even to a
    // drive that is not ATAPI.
    PutBigEndian32(cdb + 4, address);
    PutBigEndian16(cdb + 8, length);
    return ExecScsiCommand(entry, buffer, length, cdb, kCdbSize, kDirIn);
}

ScsiResult WriteVendorData(const DriveEntry& entry, const uint8_t* data, uint16_t length,
                           uint32_t address) {
    uint8_t cdb[kCdbSize] = {};
    cdb[0] = scsi::kOpWriteVendorData;
    // This command places the address in bytes 2-5, unlike READ BOARD INFO, while the length stays
    // in bytes 8-9.
    PutBigEndian32(cdb + 2, address);
    PutBigEndian16(cdb + 8, length);
    return ExecScsiCommand(entry, OutgoingData(data), length, cdb, kCdbSize, kDirOut);
}
