#include "platform/linux/sysfs_drive_connection.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace platform::linux_os {

namespace {

namespace fs = std::filesystem;

// True for `prefix` followed by one or more digits: "ata3", "host0", "usb2".
bool IsNumbered(const std::string& element, const std::string& prefix) {
    return element.size() > prefix.size() && element.compare(0, prefix.size(), prefix) == 0 &&
           std::all_of(element.begin() + prefix.size(), element.end(),
                       [](char c) { return c >= '0' && c <= '9'; });
}

// The name of the driver bound to a device folder, or empty.
std::string DriverName(const fs::path& deviceFolder) {
    std::error_code error;
    const fs::path driver = fs::read_symlink(deviceFolder / "driver", error);
    return error ? std::string() : driver.filename().string();
}

}  // namespace

DriveConnection ReadDriveConnection(const std::string& sysfsRoot, const std::string& blockName) {
    return ReadDeviceConnection(sysfsRoot, "block", blockName);
}

DriveConnection ReadDeviceConnection(const std::string& sysfsRoot, const std::string& deviceClass,
                                     const std::string& name) {
    std::error_code error;
    const fs::path device =
        fs::canonical(fs::path(sysfsRoot) / "class" / deviceClass / name, error);
    if (error) return DriveConnection::Unknown;

    const fs::path devicesRoot = fs::canonical(fs::path(sysfsRoot) / "devices", error);
    if (error) return DriveConnection::Unknown;
    const fs::path inTree = device.lexically_relative(devicesRoot);
    if (inTree.empty() || *inTree.begin() == "..") return DriveConnection::Unknown;

    bool usb = false, virtio = false, ata = false, scsiHost = false;
    // The drive's folder and each of its ancestors inside the device tree; the names of the
    // folders above the tree say nothing about the drive.
    fs::path folder = devicesRoot;
    for (const fs::path& element : inTree) {
        folder /= element;
        const std::string elementName = element.string();
        usb = usb || IsNumbered(elementName, "usb");
        virtio = virtio || IsNumbered(elementName, "virtio");
        ata = ata || IsNumbered(elementName, "ata");
        scsiHost = scsiHost || IsNumbered(elementName, "host");
        const std::string driver = DriverName(folder);
        usb = usb || driver == "usb-storage" || driver == "uas";
    }
    // A bridge may sit behind anything; what the drive talks to first is the bridge.
    if (usb) return DriveConnection::UsbBridge;
    if (virtio) return DriveConnection::Virtio;
    if (ata) return DriveConnection::SataAta;
    if (scsiHost) return DriveConnection::ScsiSas;
    return DriveConnection::Unknown;
}

}  // namespace platform::linux_os
