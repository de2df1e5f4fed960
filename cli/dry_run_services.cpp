#include "cli/dry_run_services.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/scsi_codes.h"

namespace {

// Reads a big-endian 24-bit field, so bytes 01 02 03 give 0x010203. A CDB too short for the field
// gives 0 rather than being read past its end.
uint32_t Bytes3(const std::vector<uint8_t>& cdb, size_t at) {
    if (cdb.size() < at + 3) return 0;
    return (uint32_t{cdb[at]} << 16) | (uint32_t{cdb[at + 1]} << 8) | cdb[at + 2];
}

std::string CommandName(const std::vector<uint8_t>& cdb) {
    char text[96];
    // An empty CDB is looked up as opcode 0xFF; an opcode FindCommand does not know prints as
    // "command 0x..".
    const uint8_t opcode = cdb.empty() ? 0xFF : cdb[0];
    const scsi::CommandCode* command = scsi::FindCommand(opcode);
    if (command == nullptr) {
        std::snprintf(text, sizeof text, "command 0x%02x", opcode);
        return text;
    }
    switch (opcode) {
    case scsi::kOpStartStopUnit:
        // Only a tray-open setting of the load/eject and start bits gets the note; any other
        // setting prints the bare name and a blank.
        std::snprintf(text, sizeof text, "%s %s", command->Name,
                      cdb.size() > 4 && (cdb[4] & scsi::kLoadEjectStartBits) == scsi::kOpenTray
                          ? "(open the tray)"
                          : "");
        return text;
    case scsi::kOpWriteBuffer:
    case scsi::kOpReadBuffer:
        // Mode is the low five bits of byte 1 and the buffer id is byte 2; offset and length are
        // the 24-bit fields at bytes 3 and 6. The size checks keep a short CDB from being read
        // past its end.
        std::snprintf(text, sizeof text, "%s mode %u buffer 0x%02x offset 0x%06x length %u",
                      command->Name, cdb.size() > 1 ? cdb[1] & 0x1F : 0,
                      cdb.size() > 2 ? cdb[2] : 0, Bytes3(cdb, 3), Bytes3(cdb, 6));
        return text;
    default: return command->Name;
    }
}

}  // namespace

// Each byte adds two hex digits, preceded by a blank after the first, so {0x3b, 0x02} gives "3b
// 02". part holds the blank, two digits and the terminator.
std::string CdbHex(const std::vector<uint8_t>& cdb) {
    std::string text;
    char part[4];
    for (uint8_t byte : cdb) {
        std::snprintf(part, sizeof part, "%s%02x", text.empty() ? "" : " ", byte);
        text += part;
    }
    return text;
}

std::string DescribeStep(const PlannedStep& step) {
    char text[64];
    switch (step.Type) {
    case PlannedStep::Kind::Wait:
        std::snprintf(text, sizeof text, "wait       %u ms", step.Length);
        return text;
    case PlannedStep::Kind::Sent:
        return "sent       " + CommandName(step.Cdb) + "  [" + CdbHex(step.Cdb) + "]";
    // NotSent leaves the switch for the return below, which also covers a Type outside the enum.
    case PlannedStep::Kind::NotSent: break;
    }
    return "not sent   " + CommandName(step.Cdb) + "  [" + CdbHex(step.Cdb) + "]";
}

// Locked because steps may be added from different threads, by whichever one sends or sleeps.
void DryRunPlan::Add(PlannedStep step) {
    std::lock_guard<std::mutex> lock(mutex_);
    steps_.push_back(std::move(step));
}

// Returns a copy taken under the lock, so the caller can read it while steps keep being added.
std::vector<PlannedStep> DryRunPlan::Steps() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return steps_;
}

DryRunDriveBus::DryRunDriveBus(platform::DriveBus& drives, DryRunPlan& plan,
                               std::string secondaryVersion)
    : drives_(drives), plan_(plan), secondaryVersion_(std::move(secondaryVersion)) {}

platform::DriveHandle DryRunDriveBus::Open(char letter, bool /*readWrite*/) {
    // Reading is all the dry run does with the drive: a user without write access can see
    // the plan too.
    return drives_.Open(letter, false);
}

// Answers two cases: the secondary version buffer once a commit is planned, and the secondary area
// after the plan wrote to it. Any other buffer, or a null data buffer, returns false, so Send
// forwards the command to the drive.
bool DryRunDriveBus::AnswerFromPlan(platform::PassThroughBlock& block) {
    const platform::ScsiPassThroughDirect& sptd = block.Sptd;
    const uint8_t bufferId = sptd.Cdb[2];
    const uint32_t offset =
        (uint32_t{sptd.Cdb[3]} << 16) | (uint32_t{sptd.Cdb[4]} << 8) | sptd.Cdb[5];
    auto* data = static_cast<uint8_t*>(sptd.DataBuffer);
    if (data == nullptr) return false;
    std::lock_guard<std::mutex> lock(mutex_);
    if (bufferId == scsi::kBufferSecondaryVersion && committed_) {
        // After the commit the drive would report the package's version.
        std::memset(data, 0, sptd.DataTransferLength);
        std::memcpy(data, secondaryVersion_.data(),
                    std::min<size_t>(secondaryVersion_.size(), sptd.DataTransferLength));
        return true;
    }
    auto written = written_.find(bufferId);
    if (bufferId != scsi::kBufferSecondaryArea || written == written_.end()) return false;
    // The read-back gives what the plan wrote, as a drive that took it would.
    std::memset(data, 0, sptd.DataTransferLength);
    const std::vector<uint8_t>& bytes = written->second;
    // An offset at or past the written bytes reads as all zeros. Otherwise the copy stops at
    // whichever ends first: with 100 bytes written, offset 80 and length 64, 20 bytes are copied
    // and 44 stay zero.
    if (offset < bytes.size())
        std::memcpy(data, bytes.data() + offset,
                    std::min<size_t>(bytes.size() - offset, sptd.DataTransferLength));
    return true;
}

bool DryRunDriveBus::Send(platform::DriveHandle handle, platform::PassThroughBlock& block,
                          uint32_t* systemError) {
    platform::ScsiPassThroughDirect& sptd = block.Sptd;
    PlannedStep step;
    // Capped at the Cdb array's size, so an oversized CdbLength cannot read past it.
    step.Cdb.assign(sptd.Cdb, sptd.Cdb + std::min<size_t>(sptd.CdbLength, sizeof sptd.Cdb));
    step.Length = sptd.DataTransferLength;
    const uint8_t opcode = sptd.Cdb[0];

    if (scsi::IsReadOnlyCommand(opcode)) {
        // A READ BUFFER that the plan answers is recorded as NotSent, since the drive never sees
        // it, and reports GOOD status with cleared sense.
        if (opcode == scsi::kOpReadBuffer && AnswerFromPlan(block)) {
            step.Type = PlannedStep::Kind::NotSent;
            plan_.Add(step);
            sptd.ScsiStatus = scsi::kStatusGood;
            std::memset(block.SenseBuffer, 0, sizeof block.SenseBuffer);
            return true;
        }
        step.Type = PlannedStep::Kind::Sent;
        plan_.Add(step);
        // Real reads keep the drive's own status, sense and system error.
        return drives_.Send(handle, block, systemError);
    }

    // Every command that is not read-only, known or not, is recorded and reported as a success
    // without reaching the drive.
    step.Type = PlannedStep::Kind::NotSent;
    plan_.Add(step);
    if (opcode == scsi::kOpWriteBuffer) {
        const uint8_t bufferId = sptd.Cdb[2];
        const uint32_t offset =
            (uint32_t{sptd.Cdb[3]} << 16) | (uint32_t{sptd.Cdb[4]} << 8) | sptd.Cdb[5];
        std::lock_guard<std::mutex> lock(mutex_);
        // The commit only sets a flag; from then on, reads of the secondary version buffer return
        // secondaryVersion_.
        if (bufferId == scsi::kBufferSecondaryCommit) committed_ = true;
        if (bufferId == scsi::kBufferSecondaryArea && sptd.DataBuffer != nullptr) {
            std::vector<uint8_t>& bytes = written_[bufferId];
            // The stored bytes grow to offset plus length, so pieces land where they were
            // addressed. Chunks of 4096 at offsets 0 and 4096 leave 8192 bytes, and any gap
            // between writes stays zero.
            if (bytes.size() < offset + sptd.DataTransferLength)
                bytes.resize(offset + sptd.DataTransferLength);
            std::memcpy(bytes.data() + offset, sptd.DataBuffer, sptd.DataTransferLength);
        }
    }
    sptd.ScsiStatus = scsi::kStatusGood;
    std::memset(block.SenseBuffer, 0, sizeof block.SenseBuffer);
    return true;
}

namespace {

// A timed wait that nobody ends early is written into the plan instead of waited for.
class PlannedWaitEvent final : public platform::Event {
public:
    PlannedWaitEvent(std::unique_ptr<platform::Event> event, DryRunPlan& plan)
        : event_(std::move(event)), plan_(plan) {}
    void Signal() override { event_->Signal(); }
    bool Wait(uint32_t timeoutMs) override {
        // An infinite wait still has to end on a real signal, and a zero wait is only a poll, so
        // both go to the real event.
        if (timeoutMs == platform::kWaitInfinite || timeoutMs == 0) return event_->Wait(timeoutMs);
        // A signal already pending ends the wait as the real event would. Otherwise the timeout is
        // recorded, and the call returns at once as if it had run out.
        if (event_->Wait(0)) return true;
        plan_.Add({PlannedStep::Kind::Wait, {}, timeoutMs});
        return false;
    }
    void Reset() override { event_->Reset(); }
    intptr_t NativeHandle() const override { return event_->NativeHandle(); }

private:
    std::unique_ptr<platform::Event> event_;
    DryRunPlan& plan_;
};

}  // namespace

std::unique_ptr<platform::Event> DryRunEvents::CreateAutoResetEvent() {
    std::unique_ptr<platform::Event> event = events_.CreateAutoResetEvent();
    // A null event from the real factory is returned as it is, so callers see the same failure.
    if (!event) return event;
    return std::make_unique<PlannedWaitEvent>(std::move(event), plan_);
}
