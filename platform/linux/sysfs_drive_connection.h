// How a block device is attached, told from its place in the sysfs device tree.
#pragma once

#include <string>

#include "platform/drive_connection.h"

namespace platform::linux_os {

// The connection of <sysfsRoot>/class/block/<blockName>, whose link leads into
// <sysfsRoot>/devices. A USB bridge is recognised by a `usbN` bus element in the path or an
// ancestor whose driver is usb-storage or uas; virtio by a `virtioN` element; libata by an
// `ataN` element; any other SCSI host (`hostN`) counts as SCSI/SAS. Unknown when the path
// shows none of these (no sysfs, or a block device outside the SCSI layer).
DriveConnection ReadDriveConnection(const std::string& sysfsRoot, const std::string& blockName);
// The same for <sysfsRoot>/class/<deviceClass>/<name> ("scsi_generic", "sg3").
DriveConnection ReadDeviceConnection(const std::string& sysfsRoot, const std::string& deviceClass,
                                     const std::string& name);

}  // namespace platform::linux_os
