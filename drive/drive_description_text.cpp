#include "drive/drive_description_text.h"

#include <cstdio>
#include <string_view>

#include "platform/scsi_codes.h"

namespace {

constexpr size_t kAtapiVersionByte = 3;

// Not ready, medium not present (ASCQ 01 tray closed, 02 tray open): the medium states
// the simulated drive models.
constexpr uint8_t kAscMediumNotPresent = 0x3A;
constexpr uint8_t kAscqTrayOpen = 0x02;

std::string Hex(uint8_t byte) {
    char text[5];
    std::snprintf(text, sizeof text, "0x%02X", byte);
    return text;
}

std::string SenseText(uint8_t key, uint8_t asc, uint8_t ascq) {
    char text[9];
    std::snprintf(text, sizeof text, "%02X/%02X/%02X", key, asc, ascq);
    return text;
}

// The field whole, in quotes, so that its padding stays as it is. A byte a description
// cannot carry as it is (a control character, a byte above 0x7E, the quote and the
// backslash) is written as \xNN.
std::string Quoted(const uint8_t* field, size_t length) {
    std::string text = "\"";
    for (size_t i = 0; i < length; ++i) {
        const uint8_t byte = field[i];
        if (byte < 0x20 || byte > 0x7E || byte == '"' || byte == '\\') {
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
            text += escaped;
        } else {
            text += static_cast<char>(byte);
        }
    }
    return text + "\"";
}

void Line(std::string& text, std::string_view key, const std::string& value,
          std::string_view comment = {}) {
    text.append(key).append(" = ").append(value);
    if (!comment.empty()) text.append("  # ").append(comment);
    text += '\n';
}

// The medium states the simulated drive knows, from the answer to TEST UNIT READY. An
// answer that is none of them is kept as a comment, with the state it is nearest to.
void MediumLines(std::string& text, const DriveAnswers& answers) {
    if (!answers.ReadyAsked) {
        text += "# TEST UNIT READY was not sent: the medium state is not known.\n";
        return;
    }
    if (answers.ReadyResult == kScsiOk) {
        Line(text, "medium", "loaded", "TEST UNIT READY: GOOD");
        return;
    }
    const std::string sense = SenseText(answers.ReadySenseKey, answers.ReadyAsc, answers.ReadyAscq);
    const bool checkCondition = answers.ReadyStatus == scsi::kStatusCheckCondition;
    const bool notReady =
        checkCondition && (answers.ReadySenseKey & 0x0F) == scsi::kSenseKeyNotReady;
    if (notReady && answers.ReadyAsc == kAscMediumNotPresent) {
        const bool open = answers.ReadyAscq == kAscqTrayOpen;
        Line(text, "medium", open ? "open" : "empty", "TEST UNIT READY: sense " + sense);
        return;
    }
    if (notReady && answers.ReadyAsc == scsi::kAscNotReady) {
        // Becoming ready, or busy: a disc is there.
        text += "# TEST UNIT READY answered sense " + sense +
                ", which the simulated drive does\n"
                "# not model; a disc that is not ready yet is described as loaded.\n";
        Line(text, "medium", "loaded");
        return;
    }
    text += "# TEST UNIT READY answered " +
            (checkCondition ? "sense " + sense : "with status " + Hex(answers.ReadyStatus)) +
            " (result " + std::to_string(answers.ReadyResult) +
            "), which the simulated drive does not model.\n";
    Line(text, "medium", "empty");
}

// The board check reads byte 0 of the record; a drive that refuses the read fails the
// check, and the description keeps that as a fault of every READ BOARD INFO.
void BoardLines(std::string& text, const DriveAnswers& answers) {
    if (!answers.BoardAsked) return;
    if (answers.BoardResult == kScsiOk) {
        Line(text, "board_version", Hex(answers.Board[0]), "READ BOARD INFO, byte 0 of the record");
        return;
    }
    if (answers.BoardSenseKey != 0) {
        Line(text, "fault",
             "opcode " + Hex(scsi::kOpReadBoardInfo) + " : sense " +
                 SenseText(answers.BoardSenseKey, answers.BoardAsc, answers.BoardAscq),
             "READ BOARD INFO refused");
        return;
    }
    text += "# READ BOARD INFO failed without sense (result " +
            std::to_string(answers.BoardResult) + ").\n";
    Line(text, "fault", "opcode " + Hex(scsi::kOpReadBoardInfo) + " : timeout");
}

// Where the program found the drive, in the form its list shows it: a letter on
// pass-through, "(adapter,target)" through the ASPI manager.
void PositionLine(std::string& text, const DriveAnswers& answers) {
    if (!answers.PlaceKnown) return;
    if (answers.Letter == 0) {
        Line(text, "position",
             "(" + std::to_string(answers.Adapter) + "," + std::to_string(answers.Target) + ")",
             "ASPI host adapter and target");
        return;
    }
    const unsigned char letter = static_cast<unsigned char>(answers.Letter);
    if (letter >= 'D' && letter <= 'Z') {
        Line(text, "position", std::string(1, answers.Letter) + ":", "drive letter");
        return;
    }
    // No bus gives such a letter; a replay takes the first free one.
    text += "# The drive's letter " + Hex(letter) + " has no place on the simulated bus.\n";
}

}  // namespace

std::string DriveDescriptionText(const DriveAnswers& answers) {
    std::string text =
        "# A drive described by zvfirm --describe-drive from its answers to read-only\n"
        "# commands; ZVFIRM_SIMULATE=<this file> gives a drive that answers them alike.\n";
    if (!answers.InquiryRead) {
        // The replay answers INQUIRY as little as the drive did.
        text += "# The drive gave no INQUIRY data.\n[drive]\n";
        PositionLine(text, answers);
        for (const uint8_t opcode : {scsi::kOpInquiry, scsi::kOpMelcoInquiry})
            Line(text, "fault", "opcode " + Hex(opcode) + " : timeout");
        MediumLines(text, answers);
        BoardLines(text, answers);
        return text;
    }
    const uint8_t* inquiry = answers.Inquiry;
    // The whole answer, for a reader: the simulated drive answers bytes 1, 2 and 4 to 7 with
    // values of its own, which the program does not decide on.
    text += "# INQUIRY:";
    for (size_t i = 0; i < DriveAnswers::kInquiryLength; ++i) {
        char byte[4];
        std::snprintf(byte, sizeof byte, " %02X", inquiry[i]);
        text += byte;
    }
    text += "\n[drive]\n";
    PositionLine(text, answers);
    Line(text, "vendor", Quoted(inquiry + scsi::kInquiryVendorOffset, scsi::kInquiryVendorLength));
    Line(text, "product",
         Quoted(inquiry + scsi::kInquiryProductOffset, scsi::kInquiryProductLength));
    Line(text, "revision",
         Quoted(inquiry + scsi::kInquiryRevisionOffset, scsi::kInquiryRevisionLength));
    Line(text, "device_type", Hex(inquiry[0]));
    Line(text, "inquiry_byte3", Hex(inquiry[kAtapiVersionByte]));
    MediumLines(text, answers);
    BoardLines(text, answers);
    // The drive's own checks of an image are not known; the simulated drive's identity
    // check would refuse a package image without the simulator's identity block.
    Line(text, "check_identity", "no", "the real drive's image checks are not known");
    return text;
}
