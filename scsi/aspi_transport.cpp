// The ASPI transport: loading the ASPI manager and the two queries drive discovery uses.
#include "scsi/aspi_transport.h"

#include <cstring>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "scsi/aspi_library.h"
#include "scsi/aspi_library_paths.h"

namespace {

// These records hold the last answers. AspiHostAdapterInquiry hands out a pointer to its record,
// so a later inquiry overwrites what an earlier caller holds.
SRB_HAInquiry hostAdapterInquiry;
SRB_GDEVBlock deviceTypeRequest;

}  // namespace

int AspiOpen() {
    // An already loaded manager is kept, and a second open reports success without loading again.
    if (TheAspiLibrary.Module != nullptr) return 1;
    platform::LibraryLoader& loader = *platform::Platform().Libraries;
    for (const std::string& candidate :
         AspiLibraryPaths(platform::Platform().System->ExecutablePath())) {
        void* module = loader.Load(candidate);
        if (module == nullptr) continue;
        auto send =
            reinterpret_cast<SendASPI32CommandFn>(loader.Symbol(module, "SendASPI32Command"));
        auto support =
            reinterpret_cast<GetASPI32SupportInfoFn>(loader.Symbol(module, "GetASPI32SupportInfo"));
        // A library without both entry points is no ASPI manager: it counts as one that
        // cannot be loaded, rather than failing on the first request.
        if (send == nullptr || support == nullptr) {
            loader.Free(module);
            continue;
        }
        // The aggregate assignment fills the first three members in order and clears the three
        // extension pointers, so a foreign manager has none of them set.
        TheAspiLibrary = {module, support, send};
        // All three or none: a manager that could hold a drive but not let it go (or the
        // reverse) is treated as a foreign one.
        auto node =
            reinterpret_cast<ZvAspiDeviceNodeFn>(loader.Symbol(module, kZvAspiDeviceNodeName));
        auto hold =
            reinterpret_cast<ZvAspiHoldDeviceFn>(loader.Symbol(module, kZvAspiHoldDeviceName));
        auto release = reinterpret_cast<ZvAspiReleaseDeviceFn>(
            loader.Symbol(module, kZvAspiReleaseDeviceName));
        if (node != nullptr && hold != nullptr && release != nullptr) {
            TheAspiLibrary.DeviceNode = node;
            TheAspiLibrary.HoldDevice = hold;
            TheAspiLibrary.ReleaseDevice = release;
        }
        // The first library with both entry points is used, and later paths are not tried. 0 is
        // returned only when every candidate fails.
        return 1;
    }
    return 0;
}

void AspiClose() {
    if (TheAspiLibrary.Module != nullptr)
        platform::Platform().Libraries->Free(TheAspiLibrary.Module);
    // Clearing every pointer makes later calls report SS_NO_ASPI or nothing, instead of calling
    // into the freed library.
    TheAspiLibrary = {};
}

uint32_t AspiAdapterCount() {
    if (TheAspiLibrary.GetSupportInfo == nullptr) return 0;
    const uint32_t support = TheAspiLibrary.GetSupportInfo();
    // Any status byte other than SS_COMP gives 0 adapters.
    if (((support >> 8) & 0xFF) != SS_COMP) return 0;
    // The count is the low byte plus one, so a low byte of 2 gives 3.
    return (support & 0xFF) + 1;
}

// The answer pointer is set before any check, so the caller can read SRB_Status even when 1 is
// returned. 0 is returned only for SS_COMP.
int AspiHostAdapterInquiry(uint8_t adapter, SRB_HAInquiry** answer) {
    *answer = &hostAdapterInquiry;
    hostAdapterInquiry.SRB_Cmd = SC_HA_INQUIRY;
    hostAdapterInquiry.SRB_HaId = adapter;
    hostAdapterInquiry.SRB_Flags = 0;
    hostAdapterInquiry.SRB_Hdr_Rsvd = 0;
    if (TheAspiLibrary.SendCommand == nullptr) {
        hostAdapterInquiry.SRB_Status = SS_NO_ASPI;
        return 1;
    }
    TheAspiLibrary.SendCommand(&hostAdapterInquiry);
    return hostAdapterInquiry.SRB_Status == SS_COMP ? 0 : 1;
}

int AspiGetDeviceType(const DriveEntry& entry, uint8_t* deviceType) {
    deviceTypeRequest.SRB_Cmd = SC_GET_DEV_TYPE;
    deviceTypeRequest.SRB_HaId = entry.HaId;
    deviceTypeRequest.SRB_Flags = 0;
    deviceTypeRequest.SRB_Hdr_Rsvd = 0;
    deviceTypeRequest.SRB_Target = entry.Target;
    deviceTypeRequest.SRB_Lun = entry.Lun;
    // Without a manager the status is marked SS_NO_ASPI, yet *deviceType is still copied from the
    // record. Only a return of 0 makes it the device's type.
    if (TheAspiLibrary.SendCommand == nullptr)
        deviceTypeRequest.SRB_Status = SS_NO_ASPI;
    else
        TheAspiLibrary.SendCommand(&deviceTypeRequest);
    *deviceType = deviceTypeRequest.SRB_DeviceType;
    return deviceTypeRequest.SRB_Status == SS_COMP ? 0 : 1;
}

bool AspiDeviceNode(const DriveEntry& entry, std::string* node) {
    if (TheAspiLibrary.DeviceNode == nullptr) return false;
    // *node is left unchanged on any failure.
    char path[256] = {};
    if (TheAspiLibrary.DeviceNode(entry.HaId, entry.Target, entry.Lun, path, sizeof path) !=
        SS_COMP)
        return false;
    *node = path;
    return true;
}

AspiHold AspiHoldDevice(const DriveEntry& entry) {
    AspiHold hold;
    if (TheAspiLibrary.HoldDevice == nullptr) return hold;
    ZvAspiHolder holder{};
    // Only SS_ASPI_IS_BUSY is reported as a refusal, with the holder's process and name. Any other
    // status, success included, returns hold unchanged.
    if (TheAspiLibrary.HoldDevice(entry.HaId, entry.Target, entry.Lun, &holder) != SS_ASPI_IS_BUSY)
        return hold;
    hold.Refused = true;
    hold.HolderPid = holder.Pid;
    // strnlen bounds the name by its array, so a name that fills the array without a zero byte is
    // copied whole and no further.
    hold.HolderName.assign(holder.Name, strnlen(holder.Name, sizeof holder.Name));
    return hold;
}

void AspiReleaseDevice(const DriveEntry& entry) {
    if (TheAspiLibrary.ReleaseDevice != nullptr)
        TheAspiLibrary.ReleaseDevice(entry.HaId, entry.Target, entry.Lun);
}
