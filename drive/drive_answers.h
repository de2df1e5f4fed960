// What a drive answers to the commands that only read: its INQUIRY data, whether it is
// ready (and the sense that says why not), and its board record. Enough to describe the
// drive as a simulated one that the program treats alike (drive_description_text.h).
#pragma once

#include <cstddef>
#include <cstdint>

#include "drive/commands.h"
#include "scsi/drive_entry.h"
#include "scsi/scsi_result.h"

struct DriveAnswers {
    static constexpr size_t kInquiryLength = 36;  // the standard answer, as discovery reads it

    // Where the program found the drive, so that a replay puts it there and lists it alike:
    // its letter on pass-through, else 0 and its ASPI host adapter and target.
    bool PlaceKnown = false;
    char Letter = 0;
    uint8_t Adapter = 0;
    uint8_t Target = 0;

    bool InquiryRead = false;  // two INQUIRY reads agreed
    uint8_t Inquiry[kInquiryLength] = {};

    // Whether TEST UNIT READY was sent; the fields below are known only then.
    bool ReadyAsked = true;
    // The last TEST UNIT READY: its result, the SCSI status byte and the sense key byte
    // (whole), ASC and ASCQ of its sense (auto-sense).
    ScsiResult ReadyResult = kScsiOk;
    uint8_t ReadyStatus = 0;
    uint8_t ReadySenseKey = 0;
    uint8_t ReadyAsc = 0;
    uint8_t ReadyAscq = 0;

    // READ BOARD INFO is sent only when the package checks the board version, as the
    // update does; its outcome is kept as the one of TEST UNIT READY.
    bool BoardAsked = false;
    ScsiResult BoardResult = kScsiOk;
    uint8_t BoardSenseKey = 0;
    uint8_t BoardAsc = 0;
    uint8_t BoardAscq = 0;
    uint8_t Board[kBoardRecordLength] = {};
};

// Gathers the answers of the drive in `entry` with read-only commands only (TEST UNIT READY,
// INQUIRY, READ BOARD INFO when Config asks for the board check); nothing that writes,
// moves the tray or starts a download is sent. Uses the transport discovery chose.
DriveAnswers ReadDriveAnswers(const DriveEntry& entry);

// The answers of drive `index` of the drive table as discovery read them, without a command:
// its INQUIRY data alone (enough for a replay that lists the drive as the program listed
// it). A run's log carries them, so that the log never adds a command to the update.
DriveAnswers DriveAnswersFromDiscovery(uint16_t index);
