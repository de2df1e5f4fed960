/*
 * Plays a scripted drive bus for tests. Each call is appended to a record before it is answered.
 * Open maps each handle back to its letter in openHandles_, which lets Send, QueryAlignmentMask
 * and Close find the drive's script. Send copies the request into a SentRequest, then writes the
 * next answer's status, sense and data back into the caller's block.
 */
#include "platform/substitute/scripted_drive_bus.h"

#include <algorithm>
#include <cstring>

namespace platform::substitute {

// Clears only the call records; scripts, queued answers, open handles, Holds and Releases are
// kept.
void ScriptedDriveBus::ClearRecords() {
    driveTypeQueries_.clear();
    opens_.clear();
    alignmentQueries_.clear();
    requests_.clear();
    closes_.clear();
}

uint32_t ScriptedDriveBus::DriveType(char letter) {
    driveTypeQueries_.push_back(letter);
    auto found = drives_.find(letter);
    return found == drives_.end() ? kDriveNoRootDir : found->second.type;
}

DriveHandle ScriptedDriveBus::Open(char letter, bool readWrite) {
    DriveHandle handle = kInvalidDrive;
    auto found = drives_.find(letter);
    if (found != drives_.end()) {
        const DriveScript& script = found->second;
        bool fails = readWrite ? script.openReadWriteFails : script.openReadOnlyFails;
        if (!fails) {
            // Handles start at 10 and only grow, so a closed handle is never handed out again.
            handle = nextHandle_++;
            openHandles_[handle] = letter;
        }
    }
    opens_.push_back({letter, readWrite, handle});
    return handle;
}

bool ScriptedDriveBus::QueryAlignmentMask(DriveHandle handle, uint32_t* mask) {
    alignmentQueries_.push_back(handle);
    auto open = openHandles_.find(handle);
    if (open == openHandles_.end()) return false;
    // An open handle's letter is always in drives_, because Open succeeds only for scripted
    // letters, so operator[] adds no entry here.
    const DriveScript& script = drives_[open->second];
    if (script.alignmentQueryFails) return false;
    *mask = script.alignmentMask;
    return true;
}

ScriptedDriveBus::Answer ScriptedDriveBus::NextAnswer(const SentRequest& request) {
    auto own = perLetter_.find(request.letter);
    // Each Send takes one answer from the front of a queue; an emptied per-letter queue falls
    // through to the shared one.
    if (own != perLetter_.end() && !own->second.empty()) {
        Answer answer = own->second.front();
        own->second.erase(own->second.begin());
        return answer;
    }
    if (!shared_.empty()) {
        Answer answer = shared_.front();
        shared_.erase(shared_.begin());
        return answer;
    }
    if (responder_) return responder_(request);
    return DefaultAnswer;
}

bool ScriptedDriveBus::Send(DriveHandle handle, PassThroughBlock& block, uint32_t* systemError) {
    SentRequest request{};
    auto open = openHandles_.find(handle);
    // An unknown or closed handle is recorded with the letter '\0' and fails with kErrorIoDevice
    // without using up any answer.
    request.letter = open == openHandles_.end() ? '\0' : open->second;
    request.handle = handle;
    request.sptd = block.Sptd;
    // CdbLength is capped at the size of the Cdb array, so an oversized length copies no more than
    // the array holds.
    uint8_t cdbLength = std::min<uint8_t>(block.Sptd.CdbLength, sizeof block.Sptd.Cdb);
    request.cdb.assign(block.Sptd.Cdb, block.Sptd.Cdb + cdbLength);
    if (block.Sptd.DataIn == kDataOut && block.Sptd.DataBuffer != nullptr) {
        const auto* data = static_cast<const uint8_t*>(block.Sptd.DataBuffer);
        request.dataOut.assign(data, data + block.Sptd.DataTransferLength);
    }
    std::memcpy(request.senseBufferOnEntry, block.SenseBuffer, sizeof block.SenseBuffer);
    request.filler = block.Filler;
    requests_.push_back(request);

    if (open == openHandles_.end()) {
        *systemError = kErrorIoDevice;
        return false;
    }

    Answer answer = NextAnswer(requests_.back());
    block.Sptd.ScsiStatus = answer.scsiStatus;
    if (!answer.sense.empty()) {
        std::memcpy(block.SenseBuffer, answer.sense.data(),
                    std::min(answer.sense.size(), sizeof block.SenseBuffer));
    }
    if (block.Sptd.DataIn == kDataIn && block.Sptd.DataBuffer != nullptr &&
        !answer.dataIn.empty()) {
        // Example: a 36-byte answer to a request with DataTransferLength 8 copies 8 bytes, and the
        // length field is left as sent.
        size_t count = std::min<size_t>(answer.dataIn.size(), block.Sptd.DataTransferLength);
        std::memcpy(block.Sptd.DataBuffer, answer.dataIn.data(), count);
    }
    // Status, sense and data are written even for a failed answer, before the failure is reported.
    if (!answer.carriedOut) {
        *systemError = answer.systemError;
        return false;
    }
    return true;
}

void ScriptedDriveBus::Close(DriveHandle handle) {
    closes_.push_back(handle);
    openHandles_.erase(handle);
}

NodeAccess ScriptedDriveBus::DescribeNode(char letter) {
    auto node = nodes_.find(letter);
    return node == nodes_.end() ? NodeAccess{} : node->second;
}

DriveAttachment ScriptedDriveBus::DescribeAttachment(char letter) {
    auto attachment = attachments_.find(letter);
    return attachment == attachments_.end() ? DriveAttachment{} : attachment->second;
}

ExclusiveHold ScriptedDriveBus::HoldExclusive(char letter) {
    holds_.push_back(letter);
    auto hold = holdAnswers_.find(letter);
    return hold == holdAnswers_.end() ? ExclusiveHold{} : hold->second;
}

}  // namespace platform::substitute
