// SCSI codes that the drive commands, both transports, the ASPI manager, the update and the
// dry run share, named once. It sits in platform/ because every layer that builds or
// carries a command block sees this folder. The simulated drive keeps its own list on
// purpose: a wrong value here then shows as a failing test instead of agreeing with itself.
#pragma once

#include <cstdint>

namespace scsi {

// Operation codes.
constexpr uint8_t kOpTestUnitReady = 0x00;
constexpr uint8_t kOpRequestSense = 0x03;
constexpr uint8_t kOpInquiry = 0x12;
constexpr uint8_t kOpMelcoInquiry = 0x13;  // the INQUIRY some packages ask for instead
constexpr uint8_t kOpStartStopUnit = 0x1B;
constexpr uint8_t kOpWriteBuffer = 0x3B;
constexpr uint8_t kOpReadBuffer = 0x3C;
constexpr uint8_t kOpWriteVendorData = 0xF0;
constexpr uint8_t kOpReadBoardInfo = 0xF5;

// The command set: every operation code the program knows, with the name the dry run
// prints and whether the command only reads. The dry run sends the commands that only read
// to the drive and holds back every other one, an operation code missing here included; a
// command added to the program is added here, or the dry run shows it as not sent.
struct CommandCode {
    uint8_t Opcode;
    const char* Name;
    bool OnlyReads;
};

inline constexpr CommandCode kCommandSet[] = {
    {kOpTestUnitReady, "TEST UNIT READY", true},
    {kOpRequestSense, "REQUEST SENSE", true},
    {kOpInquiry, "INQUIRY", true},
    {kOpMelcoInquiry, "INQUIRY (external drive)", true},
    {kOpReadBuffer, "READ BUFFER", true},
    {kOpReadBoardInfo, "READ BOARD INFO", true},
    {kOpStartStopUnit, "START STOP UNIT", false},
    {kOpWriteBuffer, "WRITE BUFFER", false},
    {kOpWriteVendorData, "WRITE VENDOR DATA", false},
};

// The entry of the command set for `opcode`; nullptr for a code the program does not know.
constexpr const CommandCode* FindCommand(uint8_t opcode) {
    for (const CommandCode& command : kCommandSet)
        if (command.Opcode == opcode) return &command;
    return nullptr;
}

constexpr bool IsReadOnlyCommand(uint8_t opcode) {
    const CommandCode* command = FindCommand(opcode);
    return command != nullptr && command->OnlyReads;
}

// WRITE BUFFER and READ BUFFER modes (byte 1).
constexpr uint8_t kModeData = 0x00;             // plain data, for the secondary image
constexpr uint8_t kModeDownload = 0x04;         // download microcode: a chunk of the image
constexpr uint8_t kModeDownloadAndSave = 0x05;  // download and save: the drive programs its flash

// WRITE BUFFER and READ BUFFER buffer ids (byte 2).
constexpr uint8_t kBufferImage = 0x00;             // the firmware image
constexpr uint8_t kBufferSecondaryBegin = 0x80;    // begins a write of the secondary image
constexpr uint8_t kBufferSecondaryArea = 0x81;     // the secondary image's area
constexpr uint8_t kBufferSecondaryCommit = 0x82;   // makes the written area the drive's own
constexpr uint8_t kBufferSecondaryVersion = 0x84;  // the secondary image's version, 7 bytes

// START STOP UNIT byte 4: the LoEj and Start bits, and the pair that opens the tray.
constexpr uint8_t kLoadEjectStartBits = 0x03;
constexpr uint8_t kOpenTray = 0x02;  // LoEj 1, Start 0

// Every command block the program builds is this long; ATAPI devices take nothing else,
// and no transport reads past it.
constexpr uint8_t kCdbSize = 12;

// SCSI status bytes.
constexpr uint8_t kStatusGood = 0x00;
constexpr uint8_t kStatusCheckCondition = 0x02;
constexpr uint8_t kStatusConditionMet = 0x04;

// Sense: the drive is not ready because it is still busy (ASC 04 with ASCQ 01 "becoming
// ready" or 07 "operation in progress"), as a drive answers while it programs its flash.
constexpr uint8_t kSenseKeyNotReady = 0x02;
constexpr uint8_t kAscNotReady = 0x04;
constexpr uint8_t kAscqBecomingReady = 0x01;
constexpr uint8_t kAscqOperationInProgress = 0x07;

// Peripheral device type of CD/DVD devices (INQUIRY byte 0, low five bits).
constexpr uint8_t kDeviceTypeCdrom = 0x05;

// Standard INQUIRY data: where its text fields stand (blank-padded, not zero-terminated).
constexpr uint32_t kInquiryVendorOffset = 8;
constexpr uint32_t kInquiryVendorLength = 8;
constexpr uint32_t kInquiryProductOffset = 16;
constexpr uint32_t kInquiryProductLength = 16;
constexpr uint32_t kInquiryRevisionOffset = 32;
constexpr uint32_t kInquiryRevisionLength = 4;

// Sense data that decides the update's course. The key byte is the whole byte 2 of the
// sense data, flag bits included, and is compared whole: a key byte with a flag bit set
// is another answer than the plain key.
struct SenseCode {
    uint8_t KeyByte;
    uint8_t Asc;
    uint8_t Ascq;
};

// NOT READY, medium not present, tray closed: the tray stays shut for the update.
constexpr SenseCode kSenseTrayClosedEmpty{0x02, 0x3A, 0x01};
// HARDWARE ERROR 40/F7: the drive asks for the image a second time.
constexpr SenseCode kSenseSendImageAgain{0x04, 0x40, 0xF7};

}  // namespace scsi
