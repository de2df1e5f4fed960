/*
 * Puts one simulated drive on virtual time behind the transport a test picks. For pass-through it
 * wraps the simulated-drive bus in a sampling bus; for ASPI it routes the library's send entry to
 * a static function that reaches the live rig through file-level pointers. Both paths note the
 * (WorkerState, ChunkCounter) pair, the live power holds and any outgoing data's offset, length
 * and address before the drive sees the command. The constructor resets the program-wide tables
 * and installs the services, and the destructor undoes that, so only one rig may stand at a time.
 * Commands() renders the drive's log in the same text the command builders produce, so tests
 * compare plain strings.
 */
#include "tests/update/update_rig.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include <gtest/gtest.h>

#include "aspi/simulated_bus.h"
#include "config/image_buffers.h"
#include "config/program_values.h"
#include "config/update_config.h"
#include "scsi/aspi_library.h"
#include "scsi/drive_entry.h"
#include "scsi/exec_scsi_command.h"
#include "tests/support/fake_clock_time.h"
#include "update/worker_state.h"

namespace update_test {

namespace {

// Set by the constructor and cleared by the destructor; SendToManager dereferences both without a
// check, so ASPI requests must only arrive while a rig stands.
UpdateRig* current = nullptr;
aspi::Manager* currentManager = nullptr;

// Counts itself in the referenced counter for as long as it lives, so RecordingPower::held is the
// number of holds not yet destroyed.
class Hold final : public platform::PowerHold {
public:
    explicit Hold(int& held) : held_(held) { ++held_; }
    ~Hold() override { --held_; }

private:
    int& held_;
};

// Uppercase bytes separated by single spaces, e.g. {0x3B, 0x00} gives "3B 00"; the 4-byte buffer
// fits " XX" and its terminator.
std::string Hex(const std::vector<uint8_t>& bytes) {
    std::string text;
    char byte[4];
    for (size_t i = 0; i < bytes.size(); ++i) {
        std::snprintf(byte, sizeof byte, i == 0 ? "%02X" : " %02X", bytes[i]);
        text += byte;
    }
    return text;
}

// A command as text: the block in hexadecimal, then the data's direction and length when
// there is data (the transports differ in the direction they give an empty transfer).
std::string Describe(std::vector<uint8_t> cdb, sim::Direction direction, uint32_t length) {
    std::string text = Hex(cdb);
    // A length of zero drops the direction entirely, so a WRITE BUFFER with no data renders the
    // same on both transports.
    if (length > 0)
        text += (direction == sim::Direction::In ? " in " : " out ") + std::to_string(length);
    return text;
}

// Pads the given bytes with zeros to the 12-byte block the default ATAPI drive receives.
std::string Block(std::initializer_list<uint8_t> bytes, sim::Direction direction, uint32_t length) {
    std::vector<uint8_t> cdb(bytes);
    cdb.resize(12, 0);
    return Describe(cdb, direction, length);
}

// Keeps the low 8 bits after the shift; for offset 0x3400, shifts 16, 8 and 0 give 0x00, 0x34 and
// 0x00.
uint8_t Byte(uint32_t value, int shift) { return static_cast<uint8_t>(value >> shift); }

}  // namespace

std::ostream& operator<<(std::ostream& out, const Progress& progress) {
    return out << "{" << int(progress.state) << ", " << progress.counter << "}";
}

// The reason is recorded even when the hold is refused, so reasons counts requests, not holds
// granted.
std::unique_ptr<platform::PowerHold> RecordingPower::HoldSleepAndShutdown(const std::string& why) {
    reasons.push_back(why);
    if (refuseHold) return nullptr;
    return std::make_unique<Hold>(held);
}

// Forwards to the simulated-drive bus and notes the progress pair at every request.
class UpdateRig::SamplingBus final : public platform::DriveBus {
public:
    SamplingBus(platform::DriveBus& inner, UpdateRig& rig) : inner_(inner), rig_(rig) {}
    uint32_t DriveType(char letter) override { return inner_.DriveType(letter); }
    platform::DriveHandle Open(char letter, bool readWrite) override {
        return inner_.Open(letter, readWrite);
    }
    bool QueryAlignmentMask(platform::DriveHandle handle, uint32_t* mask) override {
        return inner_.QueryAlignmentMask(handle, mask);
    }
    bool Send(platform::DriveHandle handle, platform::PassThroughBlock& block,
              uint32_t* systemError) override {
        // Sampling happens before forwarding, so the pair noted is the one the engine published
        // before the drive answered this command.
        rig_.Sample();
        rig_.holdsAtCommands_.push_back(rig_.power.held);
        // Only outgoing transfers are noted; reads and commands without data leave Outgoing()
        // unchanged.
        if (block.Sptd.DataIn == platform::kDataOut)
            rig_.NoteOutgoing(block.Sptd.Cdb, block.Sptd.DataTransferLength, block.Sptd.DataBuffer);
        return inner_.Send(handle, block, systemError);
    }
    void Close(platform::DriveHandle handle) override { inner_.Close(handle); }

private:
    platform::DriveBus& inner_;
    UpdateRig& rig_;
};

sim::DriveDescription DefaultDrive() {
    sim::DriveDescription drive;
    drive.vendor = "ZORVANT ";
    drive.product = "DVDR   ZV-314K  ";
    drive.revision = "1.00";
    drive.medium = sim::Medium::Empty;
    drive.flashMs = 2000;
    return drive;
}

// The pattern is i*7 + i/251 truncated to a byte. The identity is 24 characters plus the version,
// so 28 bytes for a four-character version: it goes at 0x10000 only when the image reaches 0x10000
// + 28, otherwise at 0 (a 4 * 8192 image puts it at 0).
std::vector<uint8_t> MakeImage(uint32_t size, const std::string& version) {
    std::vector<uint8_t> image(size);
    for (uint32_t i = 0; i < size; ++i) image[i] = static_cast<uint8_t>(i * 7 + i / 251);
    const uint32_t block = size >= 0x10000 + 28 ? 0x10000 : 0;
    const std::string identity = "ZORVANT DVDR   ZV-314K  " + version;
    // An image shorter than the identity block keeps only the pattern.
    if (size >= block + identity.size())
        std::memcpy(image.data() + block, identity.data(), identity.size());
    return image;
}

UpdateRig::UpdateRig(Transport transport, const sim::DriveDescription& description)
    : drive_(std::make_shared<sim::Drive>(description)) {
    // The drive reads the same fake clock the platform does, so its programming time runs out only
    // as waits advance that clock.
    drive_->UseTimeSource(std::make_shared<test_support::FakeClockTime>(clock));
    // Each unsignalled wait moves the clock on by its time-out; this is what makes SleepMs consume
    // virtual time.
    events.AdvanceClockOnTimeout(&clock);

    // Both tables are zeroed first, so any image or secondary fields must be set after the rig is
    // built.
    std::memset(DriveTable, 0, sizeof DriveTable);
    std::memset(&Config, 0, sizeof Config);
    DriveCount = 1;
    SelectedDrive = 0;
    Lcid = 1033;
    DriveEntry& entry = DriveTable[0];
    // ATAPI is taken as any non-zero high nibble of the description's inquiryByte3.
    entry.Atapi = (description.inquiryByte3 >> 4) != 0 ? 1 : 0;
    // Copies exactly four characters of the revision, without a terminator.
    std::memcpy(entry.Revision, description.revision.data(), 4);

    // Starts from the real platform's services and replaces only time, events, messages and power;
    // Drives is replaced on the pass-through branch alone.
    platform::Services services = platform::Platform();
    services.Time = &clock;
    services.Events = &events;
    services.Messages = &messages;
    services.PowerManagement = &power;
    if (transport == Transport::PassThrough) {
        UsePassThrough = 1;
        // The simulated-drive bus is reached through drive letter D, which entry 0 names here.
        std::strcpy(entry.DriveLetter, "D");
        simulatedBus_ = std::make_unique<sim::SimulatedDriveBus>(
            std::vector<std::shared_ptr<sim::Drive>>{drive_});
        bus_ = std::make_unique<SamplingBus>(*simulatedBus_, *this);
        services.Drives = bus_.get();
    } else {
        UsePassThrough = 0;
        manager_ = std::make_unique<aspi::Manager>(
            std::make_unique<aspi::SimulatedBus>(std::vector<std::shared_ptr<sim::Drive>>{drive_}));
        currentManager = manager_.get();
        // The ASPI path never touches services.Drives; every request goes through SendToManager to
        // the manager built just above.
        TheAspiLibrary.SendCommand = &UpdateRig::SendToManager;
    }
    // Kept until the destructor resets it, which happens before the drive loses its time source.
    services_.emplace(services);
    current = this;
    // Both start at 1, which is why the first pair a worker test sees is {1, 1}.
    ChunkCounter.store(1);
    WorkerState.store(1);
}

// The pointers are cleared first so a late ASPI send cannot reach a half-destroyed rig. Config is
// zeroed again because it may still point into image_ and secondaryImage_, which are freed when
// the members are destroyed after this body.
UpdateRig::~UpdateRig() {
    current = nullptr;
    currentManager = nullptr;
    TheAspiLibrary = AspiLibrary{};
    services_.reset();
    drive_->UseTimeSource(nullptr);
    std::memset(&Config, 0, sizeof Config);
}

uint32_t UpdateRig::SendToManager(void* srb) {
    auto* request = static_cast<SRB_ExecSCSICmd*>(srb);
    // Only execute requests count as commands; other SRB kinds reach the manager without being
    // sampled or noted.
    const bool execute = request->SRB_Cmd == SC_EXEC_SCSI_CMD;
    if (execute) {
        current->Sample();
        current->holdsAtCommands_.push_back(current->power.held);
        if ((request->SRB_Flags & SRB_DIR_OUT) != 0)
            current->NoteOutgoing(request->CDBByte, request->SRB_BufLen, request->SRB_BufPointer);
    }
    const uint32_t status = currentManager->Send(srb);
    if (execute && status == SS_PENDING) {
        // The fake events never block; wait here until the manager has completed the
        // request, so the transport finds it complete. Its signal alone does not tell: a
        // run's event may still hold the signal of an earlier request.
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        // SRB_Status is written by the manager's request thread, hence the acquire load through
        // atomic_ref; the 60-second cap is wall-clock time, not virtual time, and the status is
        // returned either way.
        while (std::atomic_ref<uint8_t>(request->SRB_Status).load(std::memory_order_acquire) ==
                   SS_PENDING &&
               std::chrono::steady_clock::now() < limit)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return status;
}

void UpdateRig::FreeImage::operator()(uint8_t* image) const { std::free(image); }

void UpdateRig::UseImage(const std::vector<uint8_t>& image, uint32_t shift) {
    // The previous copy is released first, and an empty image leaves Config.Image null with
    // FirmwareSize 0.
    image_.reset();
    Config.Image = nullptr;
    Config.FirmwareSize = static_cast<uint32_t>(image.size());
    if (image.empty()) return;
    // Allocated through the program's own image allocator with room for the shift, so Outgoing()
    // addresses can be checked against an image that does not start at the buffer's start.
    image_.reset(AllocateImageBuffer(static_cast<uint32_t>(image.size()) + shift));
    // On failure gtest returns from this function, leaving Config.Image null.
    ASSERT_NE(image_, nullptr);
    std::memcpy(image_.get() + shift, image.data(), image.size());
    Config.Image = image_.get() + shift;
}

void UpdateRig::NoteOutgoing(const uint8_t* cdb, uint32_t length, const void* address) {
    // Reads bytes 3 to 5 as a big-endian offset whatever the opcode, e.g. 00 34 00 gives 0x3400.
    const uint32_t offset = (uint32_t{cdb[3]} << 16) | (uint32_t{cdb[4]} << 8) | cdb[5];
    outgoing_.push_back({offset, length, address});
}

void UpdateRig::UseSecondaryImage(std::vector<uint8_t> image) {
    secondaryImage_ = std::move(image);
    // The vector is held by the rig, so Config.EpsImage stays valid until the next call or the
    // rig's destruction; an empty image gives a null pointer.
    Config.EpsImage = secondaryImage_.empty() ? nullptr : secondaryImage_.data();
    Config.EpsSize = static_cast<uint32_t>(secondaryImage_.size());
}

std::vector<std::string> UpdateRig::Commands() const {
    std::vector<std::string> commands;
    for (const sim::LoggedCommand& logged : drive_->Log())
        commands.push_back(Describe(logged.cdb, logged.direction, logged.length));
    return commands;
}

// Only a pair that differs from the last one noted is appended: samples {1,1}, {1,1}, {1,2} record
// {1,1}, {1,2}.
void UpdateRig::Sample() {
    const Progress now{WorkerState.load(std::memory_order_acquire),
                       ChunkCounter.load(std::memory_order_acquire)};
    if (seen_.empty() || !(seen_.back() == now)) seen_.push_back(now);
}

// Signalled waits are skipped, so only the waits that ran out their time-out appear, each as its
// time-out in ms.
std::vector<uint32_t> UpdateRig::Sleeps() const {
    std::vector<uint32_t> sleeps;
    for (const auto& wait : events.Waits())
        if (!wait.signalled) sleeps.push_back(wait.timeoutMs);
    return sleeps;
}

namespace command {

std::string TestUnitReady() { return Block({0x00}, sim::Direction::None, 0); }

std::string OpenTray() { return Block({0x1B, 0, 0, 0, 0x02}, sim::Direction::None, 0); }

// Mode in byte 1, buffer id in byte 2, offset in bytes 3-5, length in bytes 6-8. WriteBuffer(0,
// 0x81, 0x3400, 0x400) gives "3B 00 81 00 34 00 00 04 00 00 00 00 out 1024"; a zero length gives
// no direction.
std::string WriteBuffer(uint8_t mode, uint8_t bufferId, uint32_t offset, uint32_t length) {
    return Block({0x3B, mode, bufferId, Byte(offset, 16), Byte(offset, 8), Byte(offset, 0),
                  Byte(length, 16), Byte(length, 8), Byte(length, 0)},
                 sim::Direction::Out, length);
}

// Byte 1 is always zero, unlike WriteBuffer's mode byte.
std::string ReadBuffer(uint8_t bufferId, uint32_t offset, uint32_t length) {
    return Block({0x3C, 0, bufferId, Byte(offset, 16), Byte(offset, 8), Byte(offset, 0),
                  Byte(length, 16), Byte(length, 8), Byte(length, 0)},
                 sim::Direction::In, length);
}

std::string ReadBoardRecord() {
    return Block({0xF5, 0, 0, 0, 0x00, 0x0F, 0x80, 0x48, 0x00, 0x10}, sim::Direction::In, 16);
}

std::string WriteFixUp() {
    return Block({0xF0, 0, 0x00, 0x00, 0x00, 0x3A, 0, 0, 0x00, 0x0A}, sim::Direction::Out, 10);
}

}  // namespace command

// Keeps the parts in the order given, each part's commands in its own order.
std::vector<std::string> Concat(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

}  // namespace update_test
