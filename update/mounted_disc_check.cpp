/*
 * Refuses an update while a file system on the selected drive's block node is mounted, and names
 * the mount point in an error box. The check passes without a box when the platform offers no
 * mount or drive services, when the drive's attachment cannot be described, or when no block node
 * or mount point is found.
 */
#include "update/mounted_disc_check.h"

#include <string>

#include "config/program_texts.h"
#include "drive/drive_attachment.h"
#include "platform/platform.h"
#include "scsi/drive_entry.h"

namespace {

constexpr BilingualText kDiscMounted = {
    "A disc in the drive is mounted at {MountPoint}. Unmount it (or eject it) and try again.",
    "ドライブのディスクが {MountPoint} "
    "にマウントされています。アンマウント(またはディスクを取り出し)"
    "してから、もう一度実行して下さい。"};

}  // namespace

bool CheckNoMountedDisc() {
    const platform::Services& services = platform::Platform();
    if (services.Mounts == nullptr || services.Drives == nullptr) return true;
    // A drive behind a foreign ASPI manager cannot be matched with its block node: it is not
    // looked for.
    platform::DriveAttachment attachment;
    if (!DescribeDriveAttachment(DriveTable[SelectedDrive], &attachment)) return true;
    const std::string& node = attachment.BlockNode;
    // A drive without a block node, such as a simulated one, has nothing that could be mounted.
    if (node.empty()) return true;
    const std::string mountPoint = services.Mounts->MountPointOf(node);
    if (mountPoint.empty()) return true;
    // The mount point goes into the text as MountPointOf returned it, in place of {MountPoint}.
    platform::ShowMessage(FillIn(kDiscMounted.Shown(), {{"MountPoint", mountPoint}}),
                          kErrorBoxTitle, platform::MessageIcon::Stop,
                          platform::MessageButtons::Ok);
    return false;
}
