// The loaded ASPI manager library and its two entry points, shared by the ASPI
// transport's operations. Empty until AspiOpen succeeds and after AspiClose.
#pragma once

#include <cstdint>

#include "aspi/aspi_interface.h"
#include "aspi/zvfirm_extensions.h"
#include "platform/command_timeout.h"

struct AspiLibrary {
    void* Module = nullptr;
    GetASPI32SupportInfoFn GetSupportInfo = nullptr;
    SendASPI32CommandFn SendCommand = nullptr;
    // zvfirm's own additions, looked up at load; null in a foreign manager, which then gets
    // none of the checks that need the drive's kernel device.
    ZvAspiDeviceNodeFn DeviceNode = nullptr;
    ZvAspiHoldDeviceFn HoldDevice = nullptr;
    ZvAspiReleaseDeviceFn ReleaseDevice = nullptr;
};

extern AspiLibrary TheAspiLibrary;

// The manager's file name; AspiOpen loads it only from the program's own folders
// (aspi_library_paths.h).
constexpr char kAspiLibraryName[] = "libzvaspi32.so";

// How long AspiExecute waits for a pending request before it gives the request up: a
// minute longer than the longest time-out the manager gives a command (the final WRITE
// BUFFER, in which the drive programs its flash memory), so the manager normally reports
// first.
constexpr uint32_t kAspiWaitMarginSeconds = 60;
constexpr uint32_t kAspiWaitLimitMs =
    (platform::kFlashTimeoutSeconds + kAspiWaitMarginSeconds) * 1000;
