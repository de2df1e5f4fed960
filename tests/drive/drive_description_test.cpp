// A drive described from its answers to read-only commands, and the description loaded again
// as a simulated drive: the two must answer those commands alike, byte for byte, and the
// description must be gathered without a command that writes or moves anything.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "drive/discovery.h"
#include "drive/drive_answers.h"
#include "drive/drive_description_text.h"
#include "fake_aspi_manager.h"
#include "platform/platform.h"
#include "program_state.h"
#include "sim/description.h"
#include "sim/sim_drive.h"
#include "sim/simulated_drive_bus.h"

namespace {

// What the simulated drive must answer: a description of a [drive] section.
sim::DriveDescription Parsed(const std::string& text) {
    std::vector<sim::DriveDescription> drives;
    std::string error;
    EXPECT_TRUE(sim::ParseDescription(text, "drive.sim", drives, error)) << error << "\n" << text;
    return drives.empty() ? sim::DriveDescription{} : drives.front();
}

// Describes the only drive of `bus` (D:) the way --describe-drive does.
std::string Describe(const sim::DriveDescription& drive, uint8_t pcbCheck, uint8_t melco,
                     std::vector<sim::LoggedCommand>* sent = nullptr) {
    auto original = std::make_shared<sim::Drive>(drive);
    sim::SimulatedDriveBus bus({original});
    const platform::ScopedService scoped(&platform::Services::Drives, &bus);
    drive_test::ResetProgramState(1);
    Config.PcbCheck = pcbCheck;
    Config.MelcoInquiry = melco;
    DriveEntry& entry = DriveTable[0];
    entry.DriveLetter[0] = 'D';
    entry.Atapi = (drive.inquiryByte3 & 0xF0) != 0 ? 1 : 0;
    const std::string text = DriveDescriptionText(ReadDriveAnswers(entry));
    if (sent != nullptr) *sent = original->Log();
    return text;
}

// One command block and the answer it got, whole.
struct Answer {
    sim::Response::Outcome outcome;
    uint8_t status;
    std::vector<uint8_t> sense;
    std::vector<uint8_t> data;  // as many bytes as the drive transferred
};

Answer Ask(sim::Drive& drive, std::vector<uint8_t> cdb, uint32_t length) {
    std::vector<uint8_t> data(length, 0xA5);
    const sim::Response response = drive.Execute(
        cdb.data(), cdb.size(), length > 0 ? sim::Direction::In : sim::Direction::None,
        length > 0 ? data.data() : nullptr, length);
    data.resize(response.transferred);
    return {response.outcome, response.status,
            std::vector<uint8_t>(response.sense, response.sense + sizeof response.sense), data};
}

// The read-only commands the program sends before an update, in the forms it sends them
// (6 bytes, and 12 for ATAPI), plus REQUEST SENSE after a TEST UNIT READY and an INQUIRY
// that asks for more than the standard answer.
std::vector<Answer> ReadOnlyAnswers(sim::Drive& drive, bool board) {
    std::vector<Answer> answers;
    for (const size_t blockLength : {6u, 12u}) {
        for (const uint8_t opcode : {uint8_t{0x12}, uint8_t{0x13}}) {
            std::vector<uint8_t> inquiry(blockLength, 0);
            inquiry[0] = opcode;
            inquiry[4] = 36;
            answers.push_back(Ask(drive, inquiry, 36));
            inquiry[4] = 96;
            answers.push_back(Ask(drive, inquiry, 96));
        }
        std::vector<uint8_t> ready(blockLength, 0);
        answers.push_back(Ask(drive, ready, 0));
        std::vector<uint8_t> requestSense(blockLength, 0);
        requestSense[0] = 0x03;
        requestSense[4] = 18;
        answers.push_back(Ask(drive, requestSense, 18));
    }
    if (board) {
        // READ BOARD INFO of the board record: address in bytes 4-7, length in 8-9.
        const std::vector<uint8_t> readBoard{0xF5, 0, 0, 0, 0x00, 0x0F, 0x80, 0x48, 0, 16, 0, 0};
        answers.push_back(Ask(drive, readBoard, 16));
        answers.push_back(Ask(drive, readBoard, 16));
    }
    return answers;
}

std::string Hex(const std::vector<uint8_t>& bytes) {
    std::string text;
    char byte[4];
    for (const uint8_t b : bytes) {
        std::snprintf(byte, sizeof byte, "%02X ", b);
        text += byte;
    }
    return text;
}

struct ReplayCase {
    const char* name;
    const char* drive;  // the [drive] section of the described drive
    uint8_t pcbCheck;   // the package's USE PCB VERSION CHECK; 0: no board read
    uint8_t melco;      // the package asks for the external-drive INQUIRY (0x13)
};

TEST(DriveDescription, ADescribedDriveAnswersTheReadOnlyCommandsAsTheOriginal) {
    // clang-format off
    const ReplayCase cases[] = {
        {"the demo drive, disc loaded, board checked",
         "vendor = ZORVANT\nproduct = \"DVDR   ZV-314K\"\nrevision = 1.00\nmedium = loaded\n"
         "board_version = 2\nimage_size = 262144\nflash_ms = 0\n", 3, 0},
        {"another vendor, no disc, SCSI (byte 3 0x02), no board check",
         "vendor = ACMEDISC\nproduct = \"CDRW-4824  FAST\"\nrevision = 2.10\n"
         "inquiry_byte3 = 0x02\nmedium = empty\n", 0, 0},
        {"tray open, ATAPI version 5, board version 0xFE",
         "vendor = \"ZV CORP\"\nproduct = \"DVD+-RW  SX-9\"\nrevision = B1.7\n"
         "inquiry_byte3 = 0x50\nmedium = open\nboard_version = 0xFE\n", 1, 0},
        {"the external-drive INQUIRY",
         "vendor = MELCO\nproduct = \"USB DVD  EXT\"\nrevision = 3.05\nmedium = loaded\n", 0, 1},
        {"fields padded with zero bytes, not blanks",
         "vendor = \"ZV\\x00\\x00\\x00\\x00\\x00\\x00\"\nproduct = \"DVD\\x00\"\n"
         "revision = \"1\\x00\\x00\\x00\"\n", 0, 0},
        {"an identity with the quote, the backslash, '#', a terminal command and high bytes",
         "vendor = \"A\\x22B\\\\C#D\"\nproduct = \"\\x1b[2J\\x9B\\xE9\\xFF\"\nrevision = \"\\x07\\x7F  \"\n"
         "inquiry_byte3 = 0x00\n", 0, 0},
        {"a drive that refuses READ BOARD INFO",
         "vendor = ZORVANT\nproduct = \"DVDR   ZV-314K\"\nrevision = 1.01\n"
         "fault = opcode 0xF5 : sense 05/20/00\n", 3, 0},
        {"a drive whose first answer is a unit attention",
         "vendor = ZORVANT\nproduct = \"DVDR   ZV-314K\"\nmedium = loaded\n"
         "fault = opcode 0x00 1 : sense 06/28/00\n", 0, 0},
        {"a drive that needs a second INQUIRY pair to agree",
         "vendor = ZORVANT\nproduct = \"DVDR   ZV-314K\"\ninquiry_flaps = 2\n", 0, 0},
    };
    // clang-format on
    for (const ReplayCase& c : cases) {
        SCOPED_TRACE(c.name);
        const sim::DriveDescription drive = Parsed(std::string("[drive]\n") + c.drive);
        std::vector<sim::LoggedCommand> sent;
        const std::string text = Describe(drive, c.pcbCheck, c.melco, &sent);
        SCOPED_TRACE(text);

        // Only commands that read: TEST UNIT READY, INQUIRY (either), READ BOARD INFO.
        bool boardRead = false;
        for (const sim::LoggedCommand& command : sent) {
            const uint8_t opcode = command.cdb[0];
            EXPECT_TRUE(opcode == 0x00 || opcode == 0x12 || opcode == 0x13 || opcode == 0xF5)
                << "sent opcode " << int(opcode);
            boardRead |= opcode == 0xF5;
            if (opcode == 0x12 || opcode == 0x13) {
                EXPECT_EQ(opcode, c.melco != 0 ? 0x13 : 0x12);
            }
        }
        EXPECT_EQ(boardRead, c.pcbCheck != 0);

        // Compared with the drive as it settled: the garbled INQUIRY answers and a fault of
        // one command only were spent while it was described.
        sim::DriveDescription original = drive;
        original.inquiryFlaps = 0;
        std::erase_if(original.faults, [](const sim::Fault& fault) { return !fault.every; });
        sim::Drive originalDrive(original);
        sim::Drive replay(Parsed(text));
        const std::vector<Answer> want = ReadOnlyAnswers(originalDrive, c.pcbCheck != 0);
        const std::vector<Answer> got = ReadOnlyAnswers(replay, c.pcbCheck != 0);
        ASSERT_EQ(got.size(), want.size());
        for (size_t i = 0; i < want.size(); ++i) {
            SCOPED_TRACE("answer " + std::to_string(i));
            EXPECT_EQ(got[i].outcome, want[i].outcome);
            EXPECT_EQ(got[i].status, want[i].status);
            EXPECT_EQ(Hex(got[i].sense), Hex(want[i].sense));
            EXPECT_EQ(Hex(got[i].data), Hex(want[i].data));
        }
    }
}

// TEST UNIT READY answers the simulated drive has no medium state for: the description says
// what came, and takes the nearest state.
TEST(DriveDescription, ReadinessAnswersWithoutAMediumStateAreKeptAsComments) {
    struct Case {
        const char* fault;   // on every TEST UNIT READY
        const char* medium;  // the line the description has
        const char* comment;
    };
    // clang-format off
    const Case cases[] = {
        {"sense 02/04/01", "medium = loaded\n", "sense 02/04/01"},      // becoming ready: a disc
        {"sense 02/3A/00", "medium = empty  #", "sense 02/3A/00"},      // no medium, tray unknown
        {"sense 06/29/00", "medium = empty\n", "sense 06/29/00"},       // attention that stays
        {"busy", "medium = empty\n", "status 0x08"},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        const sim::DriveDescription drive = Parsed(
            std::string("[drive]\nmedium = loaded\nfault = opcode 0x00 : ") + c.fault + "\n");
        const std::string text = Describe(drive, 0, 0);
        EXPECT_NE(text.find(c.medium), std::string::npos) << text;
        EXPECT_NE(text.find(c.comment), std::string::npos) << text;
        Parsed(text);
    }
}

// A drive that gives no INQUIRY data is described as one that does not answer it, not as
// the simulator's default drive.
TEST(DriveDescription, ADriveWithoutInquiryDataReplaysWithoutIt) {
    const sim::DriveDescription drive = Parsed("[drive]\nfault = opcode 0x12 : sense 05/20/00\n");
    const std::string text = Describe(drive, 0, 0);
    sim::Drive replay(Parsed(text));
    for (const uint8_t opcode : {uint8_t{0x12}, uint8_t{0x13}}) {
        const Answer answer = Ask(replay, {opcode, 0, 0, 0, 36, 0}, 36);
        EXPECT_NE(answer.outcome, sim::Response::Outcome::Completed) << text;
    }
}

// The description says where the program found the drive, as its list shows it, so that a
// replay puts it there: also a drive that was not the first, on either transport. Without
// the place (answers from elsewhere) the description has no position, as before.
TEST(DriveDescription, TheDescriptionKeepsWhereTheProgramFoundTheDrive) {
    const char* const demo = "[drive]\nvendor = ZORVANT\nproduct = \"DVDR   ZV-314K\"\n";
    const char* const other = "[drive]\nvendor = ACMEDISC\nproduct = \"DVD-ROM\"\n";
    struct Case {
        const char* name;
        bool aspi;
        std::vector<std::pair<int, int>> addresses;  // ASPI: adapter and target of each drive
        std::string drives;                          // the description of the machine's drives
        const char* shown;                           // how the list shows the described drive
        const char* position;                        // the description's line for it
    };
    // clang-format off
    const Case cases[] = {
        {"the first drive", false, {}, demo, "D:\\ [ZORVANT DVDR   ZV-314K   1.00]", "position = D:"},
        {"the second of two drives", false, {}, std::string(other) + demo,
         "E:\\ [ZORVANT DVDR   ZV-314K   1.00]", "position = E:"},
        {"the second of two drives, ASPI", true, {{0, 0}, {0, 1}}, std::string(other) + demo,
         "(0,1) ZORVANT DVDR   ZV-314K   1.00", "position = (0,1)"},
        {"a drive on the second adapter, ASPI", true, {{0, 2}, {1, 5}}, std::string(other) + demo,
         "(1,5) ZORVANT DVDR   ZV-314K   1.00", "position = (1,5)"},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<sim::DriveDescription> descriptions;
        std::string error;
        ASSERT_TRUE(sim::ParseDescription(c.drives, "machine.sim", descriptions, error)) << error;
        std::vector<std::shared_ptr<sim::Drive>> drives;
        for (const sim::DriveDescription& description : descriptions)
            drives.push_back(std::make_shared<sim::Drive>(description));

        drive_test::ResetProgramState(c.aspi ? 0 : 1, "ZORVANT;");
        std::string text;
        if (c.aspi) {
            drive_test::FakeAspiManager manager;
            for (size_t i = 0; i < drives.size(); ++i) {
                const auto [adapter, target] = c.addresses[i];
                if (manager.adapters.size() <= static_cast<size_t>(adapter))
                    manager.adapters.resize(adapter + 1);
                manager.adapters[adapter].targets[static_cast<uint8_t>(target)].drive = drives[i];
            }
            drive_test::ScopedFakeAspi installed(manager);
            ASSERT_EQ(DiscoverDrives(), 1u);
            text = DriveDescriptionText(ReadDriveAnswers(DriveTable[0]));
        } else {
            sim::SimulatedDriveBus bus(drives);
            const platform::ScopedService scoped(&platform::Services::Drives, &bus);
            ASSERT_EQ(DiscoverDrives(), 1u);
            text = DriveDescriptionText(ReadDriveAnswers(DriveTable[0]));
        }
        EXPECT_STREQ(DriveTable[0].DisplayText, c.shown);
        EXPECT_NE(text.find(std::string("\n") + c.position + "  #"), std::string::npos) << text;
        // The run log's description, made from discovery's answers, says the same place.
        const std::string logged = DriveDescriptionText(DriveAnswersFromDiscovery(0));
        EXPECT_NE(logged.find(std::string("\n") + c.position + "  #"), std::string::npos) << logged;

        if (c.aspi) continue;  // the ASPI replay goes through the manager: the program's tests
        // Replayed alone, the drive is where it was, and the list shows it alike.
        sim::SimulatedDriveBus replay({std::make_shared<sim::Drive>(Parsed(text))});
        const platform::ScopedService scoped(&platform::Services::Drives, &replay);
        drive_test::ResetProgramState(1, "ZORVANT;");
        ASSERT_EQ(DiscoverDrives(), 1u);
        EXPECT_STREQ(DriveTable[0].DisplayText, c.shown);
    }

    // Answers that do not say where the drive was: no position, a replay takes the first
    // free place.
    DriveAnswers answers;
    answers.InquiryRead = true;
    EXPECT_EQ(DriveDescriptionText(answers).find("position"), std::string::npos);
}

}  // namespace
