/*
 * Stands in for the ASPI manager library during tests. The constructor makes the given
 * FakeAspiManager current, registers SendCommand and SupportInfo as the exports of a library
 * placed where AspiOpen looks first, installs that loader as the Libraries service and opens ASPI;
 * the destructor undoes these steps in reverse. SendCommand routes each request by its first byte
 * to adapter inquiry, device-type lookup or command execution, and each of these records the
 * request in the manager before answering. Execution answers from queued outcomes first, then from
 * the target's simulated drive or its fixed bytes.
 */
#include "fake_aspi_manager.h"

#include <algorithm>
#include <cstring>

#include "platform/events.h"
#include "platform/platform.h"
#include "scsi/aspi_library.h"
#include "scsi/aspi_library_paths.h"
#include "scsi/aspi_transport.h"

namespace drive_test {
namespace {

// The handlers reach the manager only through this pointer, so requests must arrive while a
// ScopedFakeAspi is alive.
FakeAspiManager* current = nullptr;

// Null when the adapter index is past the list or the target number has no entry, e.g. adapter 1
// when only adapter 0 exists.
FakeTarget* FindTarget(uint8_t adapter, uint8_t target) {
    if (adapter >= current->adapters.size()) return nullptr;
    auto& targets = current->adapters[adapter].targets;
    auto found = targets.find(target);
    return found == targets.end() ? nullptr : &found->second;
}

void HostAdapterInquiry(SRB_HAInquiry& srb) {
    current->hostAdapterInquiries.push_back(srb.SRB_HaId);
    if (srb.SRB_HaId >= current->adapters.size() || current->adapters[srb.SRB_HaId].inquiryFails) {
        srb.SRB_Status = SS_INVALID_HA;
        return;
    }
    // The count is the whole adapter list, whichever adapter was asked.
    srb.HA_Count = static_cast<uint8_t>(current->adapters.size());
    std::memcpy(srb.HA_Unique, current->adapters[srb.SRB_HaId].unique, sizeof srb.HA_Unique);
    srb.SRB_Status = SS_COMP;
}

void GetDeviceType(SRB_GDEVBlock& srb) {
    current->deviceTypeQueries.emplace_back(srb.SRB_HaId, srb.SRB_Target);
    const FakeTarget* target = FindTarget(srb.SRB_HaId, srb.SRB_Target);
    if (target == nullptr || target->deviceTypeFails) {
        srb.SRB_Status = SS_NO_DEVICE;
        return;
    }
    srb.SRB_DeviceType = target->deviceType;
    srb.SRB_Status = SS_COMP;
}

void Finish(SRB_ExecSCSICmd& srb, const FakeOutcome& outcome) {
    srb.SRB_HaStat = outcome.haStat;
    srb.SRB_TargStat = outcome.targStat;
    srb.SenseArea[2] = outcome.senseKey;
    srb.SRB_Status = outcome.status;
}

void Execute(SRB_ExecSCSICmd& srb) {
    ExecutedRequest record{};
    record.request = srb;
    // A request with both or neither direction bit set matches neither branch below and runs as
    // Direction::None.
    const uint8_t direction = srb.SRB_Flags & (SRB_DIR_IN | SRB_DIR_OUT);
    // The record keeps its own copy of outgoing bytes so a test can inspect what was sent;
    // incoming data is not recorded.
    if (direction == SRB_DIR_OUT && srb.SRB_BufLen > 0) {
        record.dataOut.assign(srb.SRB_BufPointer, srb.SRB_BufPointer + srb.SRB_BufLen);
    }
    current->executed.push_back(record);

    // Queued outcomes come before any target, so a test can script failures; the request is still
    // recorded, but no data moves.
    if (!current->queuedOutcomes.empty()) {
        Finish(srb, current->queuedOutcomes.front());
        current->queuedOutcomes.pop_front();
        return;
    }
    FakeTarget* target = FindTarget(srb.SRB_HaId, srb.SRB_Target);
    if (target == nullptr) {
        Finish(srb, {.status = SS_ERR, .haStat = HASTAT_SEL_TO, .targStat = 0, .senseKey = 0});
        return;
    }
    // A target without a simulated drive hands back its fixed bytes, cut to the buffer length, and
    // completes with an all-zero outcome.
    if (target->drive == nullptr) {
        if (direction == SRB_DIR_IN) {
            std::memcpy(srb.SRB_BufPointer, target->dataIn.data(),
                        std::min<size_t>(target->dataIn.size(), srb.SRB_BufLen));
        }
        Finish(srb, {});
        return;
    }
    const sim::Direction simDirection = direction == SRB_DIR_IN    ? sim::Direction::In
                                        : direction == SRB_DIR_OUT ? sim::Direction::Out
                                                                   : sim::Direction::None;
    const sim::Response response = target->drive->Execute(srb.CDBByte, srb.SRB_CDBLen, simDirection,
                                                          srb.SRB_BufPointer, srb.SRB_BufLen);
    // A command the drive did not complete is reported as aborted by timeout, with no sense
    // copied.
    if (response.outcome != sim::Response::Outcome::Completed) {
        Finish(srb, {.status = SS_ABORTED, .haStat = HASTAT_TIMEOUT, .targStat = 0, .senseKey = 0});
        return;
    }
    std::memcpy(srb.SenseArea, response.sense, SENSE_LEN);
    // Any nonzero SCSI status becomes SS_ERR, with the sense key taken from sense byte 2.
    Finish(srb, {.status = response.status == 0 ? uint8_t{SS_COMP} : uint8_t{SS_ERR},
                 .haStat = 0,
                 .targStat = response.status,
                 .senseKey = response.sense[2]});
}

// The manager's two entry points. Every request completes before the call returns.
uint32_t SendCommand(void* request) {
    // Byte 0 of every request is its command code and byte 1 its status, which is also the return
    // value.
    switch (static_cast<uint8_t*>(request)[0]) {
    case SC_HA_INQUIRY: HostAdapterInquiry(*static_cast<SRB_HAInquiry*>(request)); break;
    case SC_GET_DEV_TYPE: GetDeviceType(*static_cast<SRB_GDEVBlock*>(request)); break;
    case SC_EXEC_SCSI_CMD: Execute(*static_cast<SRB_ExecSCSICmd*>(request)); break;
    default: static_cast<uint8_t*>(request)[1] = SS_INVALID_CMD; break;
    }
    return static_cast<uint8_t*>(request)[1];
}

uint32_t SupportInfo() {
    // The high byte holds the status and the low byte the adapter count; two adapters give
    // (SS_COMP << 8) | 2.
    return (uint32_t{SS_COMP} << 8) | static_cast<uint32_t>(current->adapters.size());
}

}  // namespace

ScopedFakeAspi::ScopedFakeAspi(FakeAspiManager& manager) {
    current = &manager;
    // Where AspiOpen looks first: beside the running executable.
    loader_.AddLibrary(AspiLibraryPaths(platform::Platform().System->ExecutablePath()).front(),
                       {{"GetASPI32SupportInfo", reinterpret_cast<void*>(&SupportInfo)},
                        {"SendASPI32Command", reinterpret_cast<void*>(&SendCommand)}});
    services_.emplace(&platform::Services::Libraries, &loader_);
    opened_ = AspiOpen() == 1;
}

ScopedFakeAspi::~ScopedFakeAspi() {
    // ASPI is closed while the fake library is still installed; only then are the service and the
    // manager released.
    AspiClose();
    services_.reset();
    current = nullptr;
}

}  // namespace drive_test
