/*
 * Defines the bilingual status lines and outcome boxes that the dialog and the terminal share, and
 * trims the dialog's one-blank margin for terminal output.
 */
#include "update/update_texts.h"

namespace update_texts {

const BilingualText kPromptStatus{" Please Select Drive and Click UPDATE Button.",
                                  " ドライブを選択し、UPDATEボタンを押して下さい。"};
const BilingualText kTransferringStatus{" Wait... (Transferring data)",
                                        " しばらくお待ち下さい...(ファームウェアデータ転送中)"};
const BilingualText kRunningStatus{" Wait... (Running Firmware upgrade procedure)",
                                   " しばらくお待ち下さい...(ファームウェア更新中)"};
const BilingualText kCompletedStatus{" Firmware update is completed.",
                                     " ファームウェア更新は完了しました。"};

// Ends with a blank line so that LastErrorText, appended directly after it, stands as its own
// paragraph.
const BilingualText kFailedBox{"Firmware update is failed.\n\n",
                               "ファームウェア更新に失敗しました。\n\n"};
const BilingualText kCompletedBox{"Firmware update is completed.",
                                  "ファームウェア更新に成功しました。"};
const BilingualText kRestartQuestionBox{
    "Firmware update is completed.\n\nDo you want to restart your computer now?",
    "ファームウェア更新は成功しました。\n\n再起動しますか？"};
const BilingualText kNoWorkerThread{"The update could not be started: no thread for it.",
                                    "更新を開始できませんでした（スレッドを作成できません）。"};

const BilingualText kInterruptRefused{
    "zvfirm: the drive's firmware is being written and cannot be interrupted; stopping now "
    "could leave the drive unusable. zvfirm ends when the drive is safe.",
    "zvfirm: ドライブのファームウェアを書き込み中のため中断できません。今止めるとドライブが使えなく"
    "なるおそれがあります。ドライブが安全になると zvfirm は終了します。"};

// Removes at most one leading blank and returns a pointer into the same text: " Wait..." gives
// "Wait...". An empty string, or one without the blank, comes back unchanged.
const char* WithoutMargin(const char* status) { return status[0] == ' ' ? status + 1 : status; }

}  // namespace update_texts
