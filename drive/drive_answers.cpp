#include "drive/drive_answers.h"

#include <algorithm>
#include <cstring>

#include "config/update_config.h"
#include "drive/identify_candidate.h"
#include "scsi/command_status.h"
#include "scsi/drive_inquiry.h"

namespace {

// A drive may report a pending unit attention first (a changed medium, a reset); the
// program's own discovery sends three TEST UNIT READY for it, and so does this.
constexpr int kReadyAttempts = 3;
constexpr uint8_t kSenseKeyUnitAttention = 0x06;

struct Sense {
    uint8_t key = 0;
    uint8_t asc = 0;
    uint8_t ascq = 0;
};

// The sense of the command just sent; read before the next one overwrites it.
Sense LastSense() {
    Sense sense;
    sense.key = CommandStatus->SenseArea[kSenseKeyByte];
    sense.asc = CommandStatus->SenseArea[kSenseAsc];
    sense.ascq = CommandStatus->SenseArea[kSenseAscq];
    return sense;
}

void ReadReadiness(const DriveEntry& entry, DriveAnswers& answers) {
    for (int attempt = 0; attempt < kReadyAttempts; ++attempt) {
        answers.ReadyResult = TestUnitReady(entry);
        answers.ReadyStatus = CommandStatus->SRB_TargStat;
        const Sense sense = answers.ReadyResult == kScsiOk ? Sense{} : LastSense();
        answers.ReadySenseKey = sense.key;
        answers.ReadyAsc = sense.asc;
        answers.ReadyAscq = sense.ascq;
        if ((sense.key & 0x0F) != kSenseKeyUnitAttention) return;
    }
}

void ReadBoard(const DriveEntry& entry, DriveAnswers& answers) {
    answers.BoardAsked = true;
    answers.BoardResult =
        ReadBoardInfo(entry, answers.Board, kBoardRecordLength, kBoardRecordAddress);
    if (answers.BoardResult == kScsiOk) return;
    const Sense sense = LastSense();
    answers.BoardSenseKey = sense.key;
    answers.BoardAsc = sense.asc;
    answers.BoardAscq = sense.ascq;
}

void NotePlace(const DriveEntry& entry, DriveAnswers& answers) {
    answers.PlaceKnown = true;
    answers.Letter = entry.DriveLetter[0];
    answers.Adapter = entry.HaId;
    answers.Target = entry.Target;
}

}  // namespace

DriveAnswers ReadDriveAnswers(const DriveEntry& entry) {
    DriveAnswers answers;
    NotePlace(entry, answers);
    ReadReadiness(entry, answers);

    uint8_t inquiry[kInquiryBufferSize] = {};
    // A drive that fails every read agrees with itself on zero bytes, which say nothing.
    answers.InquiryRead = ReadAgreeingInquiry(entry, inquiry) &&
                          std::any_of(inquiry, inquiry + DriveAnswers::kInquiryLength,
                                      [](uint8_t byte) { return byte != 0; });
    std::memcpy(answers.Inquiry, inquiry, DriveAnswers::kInquiryLength);

    if (Config.PcbCheck != 0) ReadBoard(entry, answers);
    return answers;
}

DriveAnswers DriveAnswersFromDiscovery(uint16_t index) {
    static_assert(DriveAnswers::kInquiryLength == kDriveInquiryLength);
    DriveAnswers answers;
    NotePlace(DriveTable[index], answers);
    answers.InquiryRead = true;
    std::memcpy(answers.Inquiry, DriveInquiry[index].Bytes, kDriveInquiryLength);
    answers.ReadyAsked = false;
    return answers;
}
