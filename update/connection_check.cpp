/*
 * Asks the user to confirm an update when the selected drive is reached through a USB bridge. The
 * update goes on without a question when the drive's attachment cannot be described or its
 * connection is anything else.
 */
#include "update/connection_check.h"

#include "config/program_texts.h"
#include "drive/drive_attachment.h"
#include "platform/platform.h"
#include "scsi/drive_entry.h"

namespace {

constexpr BilingualText kUsbBridgeQuestion = {
    "This drive is connected through a USB bridge. Many bridges do not pass a firmware "
    "download reliably, and a failed download can leave the drive unusable. Connect it "
    "internally if you can. Update anyway?",
    "このドライブは USB ブリッジを介して接続されています。多くのブリッジはファームウェアの"
    "転送を確実には通さず、転送に失敗するとドライブが使えなくなることがあります。"
    "できれば内部に接続して下さい。それでも更新しますか？"};

}  // namespace

bool CheckDriveConnection() {
    platform::DriveAttachment attachment;
    if (!DescribeDriveAttachment(DriveTable[SelectedDrive], &attachment)) return true;
    if (attachment.Connection != platform::DriveConnection::UsbBridge) return true;
    // The default button is No, so pressing Enter on the box refuses the update; only an explicit
    // Yes returns true.
    return platform::ShowMessage(kUsbBridgeQuestion.Shown(), kInformationBoxTitle,
                                 platform::MessageIcon::Question,
                                 platform::MessageButtons::YesNoDefaultNo) == platform::kIdYes;
}
