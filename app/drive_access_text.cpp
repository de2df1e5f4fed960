/*
 * Turns a probed optical drive's state into one bilingual message: it cannot be opened, cannot be
 * written, or is not a drive this package updates. Each text is a BilingualText template filled by
 * FillIn with the drive's name and either the system's reason or its INQUIRY identity. Open and
 * write failures add advice chosen by the node's kind and owner group. NoDriveFoundDetail probes
 * the drives anew and joins the open-failure text of each drive found without access, each after a
 * blank line.
 */
#include "app/drive_access_text.h"

#include <cstring>

#include "config/program_texts.h"

namespace {

// Letter and colon, with the node path in parentheses when known: letter E and path /dev/sr0 give
// "E: (/dev/sr0)".
std::string Name(const ProbedDrive& drive) {
    std::string name = std::string(1, drive.Letter) + ":";
    if (!drive.Node.Path.empty()) name += " (" + drive.Node.Path + ")";
    return name;
}

// {node} is the drive's device node, {group} the group that owns it.
constexpr BilingualText kLoadSgModule{
    " Load the sg module (sudo modprobe sg) so that the drive gets a /dev/sgN node; through "
    "{node} only root can send firmware.",
    " sg モジュールを読み込むと (sudo modprobe sg) ドライブに /dev/sgN ができ、そのノードへの"
    "アクセス権で更新できます。{node} 経由のファームウェア送信には root 権限が必要です。"};
// The Japanese piece is a single space because that sentence's verb comes at the end of
// kAclOrRoot; joined, the pieces read as one sentence in either language.
constexpr BilingualText kAccessComesWith{" Access comes with ", " "};
constexpr BilingualText kGroupMembership{
    "membership of the group \"{group}\" (sudo usermod -aG {group} $USER, then log in again), ",
    "グループ \"{group}\" への参加 (sudo usermod -aG {group} $USER の後、ログインし直す)、"};
constexpr BilingualText kAclOrRoot{
    "an ACL for the node (sudo setfacl -m u:$USER:rw {node}), or running as root.",
    "{node} の ACL (sudo setfacl -m u:$USER:rw {node})、または root 権限でアクセスできます。"};

// {drive} is the drive's letter and node, {why} the system's reason.
constexpr BilingualText kCannotOpen{"The optical drive {drive} cannot be opened: {why}.",
                                    "光学ドライブ {drive} を開けません: {why}。"};
constexpr BilingualText kCannotWrite{
    "The drive {drive} can be read but not written ({why}); the update needs write access.",
    "ドライブ {drive} は読めますが書き込めません ({why})。更新には書き込み権限が必要です。"};
constexpr BilingualText kNoAnswer{"The drive {drive} does not answer INQUIRY.",
                                  "ドライブ {drive} は INQUIRY に応答しません。"};
constexpr BilingualText kNotCdDvd{"The drive {drive} does not answer as a CD/DVD device.",
                                  "ドライブ {drive} は CD/DVD 装置として応答しません。"};
// {identity} is what the drive answered to INQUIRY.
constexpr BilingualText kOtherIdentity{
    "The drive {drive} [{identity}] is not one this package updates.",
    "ドライブ {drive} [{identity}] はこの更新パッケージの対象ではありません。"};

// What gives this process access to the node.
std::string AccessAdvice(const ProbedDrive& drive, bool japanese) {
    const platform::NodeAccess& node = drive.Node;
    // With no known node there is no advice, since there is nothing to name in a command.
    if (node.Path.empty()) return "";
    // A node that is not the generic one gets only the sg module advice.
    if (!node.GenericNode) return FillIn(kLoadSgModule.In(japanese), {{"node", node.Path}});
    std::string text = kAccessComesWith.In(japanese);
    if (!node.Group.empty()) text += FillIn(kGroupMembership.In(japanese), {{"group", node.Group}});
    return text + FillIn(kAclOrRoot.In(japanese), {{"node", node.Path}});
}

// An error of zero gives the words "not possible" instead of a system message, in either language.
std::string ErrorWords(int error) { return error != 0 ? std::strerror(error) : "not possible"; }

// The identity as printable characters.
std::string PrintableIdentity(const ProbedDrive& drive) {
    std::string text;
    // Every byte but the last is shown; bytes outside 0x20 to 0x7E, such as zero padding, print as
    // '.', so the message stays one readable line.
    for (size_t i = 0; i < sizeof drive.Identity - 1; ++i) {
        const unsigned char c = static_cast<unsigned char>(drive.Identity[i]);
        text += (c >= 0x20 && c < 0x7F) ? static_cast<char>(c) : '.';
    }
    return text;
}

}  // namespace

std::string NoAccessText(const ProbedDrive& drive, bool japanese) {
    return FillIn(kCannotOpen.In(japanese),
                  {{"drive", Name(drive)}, {"why", ErrorWords(drive.Node.ReadError)}}) +
           AccessAdvice(drive, japanese);
}

std::string NoWriteAccessText(const ProbedDrive& drive, bool japanese) {
    return FillIn(kCannotWrite.In(japanese),
                  {{"drive", Name(drive)}, {"why", ErrorWords(drive.Node.WriteError)}}) +
           AccessAdvice(drive, japanese);
}

std::string NotListedText(const ProbedDrive& drive, bool japanese) {
    const BilingualText* text = nullptr;
    switch (drive.Finding) {
    case DriveFinding::NoAnswer: text = &kNoAnswer; break;
    case DriveFinding::NotCdDvd: text = &kNotCdDvd; break;
    case DriveFinding::OtherIdentity: text = &kOtherIdentity; break;
    case DriveFinding::NoAccess: return NoAccessText(drive, japanese);
    case DriveFinding::Matches: return "";
    }
    // A Finding outside the listed values leaves text null, and the result is an empty message.
    if (text == nullptr) return "";
    return FillIn(text->In(japanese),
                  {{"drive", Name(drive)}, {"identity", PrintableIdentity(drive)}});
}

std::string NoDriveFoundDetail(bool japanese) {
    std::string detail;
    // Probes the drives again on every call; only drives found without access are reported.
    for (const ProbedDrive& drive : ProbeOpticalDrives(false))
        if (drive.Finding == DriveFinding::NoAccess)
            detail += "\n\n" + NoAccessText(drive, japanese);
    return detail;
}
