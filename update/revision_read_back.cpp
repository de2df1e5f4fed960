#include "update/revision_read_back.h"

#include <cstring>

#include "config/update_config.h"
#include "drive/commands.h"
#include "platform/platform.h"
#include "platform/scsi_codes.h"
#include "platform/sleep.h"
#include "scsi/command_status.h"

const BilingualText kRevisionTakenText{"The drive now reports firmware {revision}.",
                                       "ドライブのファームウェアは {revision} になりました。"};
const BilingualText kRevisionNotYetText{
    "The drive still reports firmware {revision}. Many drives show the new firmware only after "
    "a restart or a power cycle.",
    "ドライブはまだファームウェア {revision} を報告しています。多くのドライブは、再起動または"
    "電源の入れ直しの後に新しいファームウェアを報告します。"};
const BilingualText kRevisionUnreadText{
    "The drive did not report its firmware after the update.",
    "更新後のドライブからファームウェアのバージョンを読み取れませんでした。"};

namespace {

constexpr uint8_t kSenseKeyUnitAttention = 0x06;
constexpr uint8_t kInquiryLength = 36;

// True while the drive is still starting up: NOT READY because it is becoming ready or busy
// (ASC 04, any qualifier), a unit attention (the new firmware's power-on or "microcode
// changed", reported once), or no answer at all (a drive that resets after its flash may
// be gone from its bus for a moment). Any other answer, "no disc" included, comes from a
// drive that answers INQUIRY.
bool StillStarting(ScsiResult result) {
    if (result == kScsiOk) return false;
    if (result == kScsiNoSystemObject || result == kScsiNoMemory || result == kScsiSystemError)
        return true;
    const uint8_t* sense = CommandStatus->SenseArea;
    const uint8_t key = sense[kSenseKeyByte] & 0x0F;
    if (key == 0) return true;
    return (key == scsi::kSenseKeyNotReady && sense[kSenseAsc] == scsi::kAscNotReady) ||
           key == kSenseKeyUnitAttention;
}

std::string WithoutPadding(const char* field, size_t size) {
    std::string text(field, strnlen(field, size));
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

}  // namespace

std::optional<std::string> ReadRevisionBack(const DriveEntry& entry,
                                            const std::function<void()>& betweenTries) {
    platform::Clock& clock = *platform::Platform().Time;
    const uint64_t start = clock.NowMs();
    // Bounded by tries too, so that a clock that does not move cannot hold the program.
    for (uint32_t tries = 1; StillStarting(TestUnitReady(entry)); ++tries) {
        if (clock.NowMs() - start >= kReadBackReadyLimitMs ||
            tries > kReadBackReadyLimitMs / kReadBackPollMs)
            break;
        if (betweenTries) betweenTries();
        SleepMs(kReadBackPollMs);
    }
    uint8_t data[kInquiryLength] = {};
    if (Inquiry(entry, data, kInquiryLength) != kScsiOk) return std::nullopt;
    return WithoutPadding(reinterpret_cast<const char*>(data) + scsi::kInquiryRevisionOffset,
                          scsi::kInquiryRevisionLength);
}

std::string PackageVersionText() { return WithoutPadding(Config.Version, sizeof Config.Version); }

std::string RevisionSentence(const std::optional<std::string>& revision,
                             std::string_view packageVersion, bool japanese) {
    if (!revision) return kRevisionUnreadText.In(japanese);
    const BilingualText& text =
        *revision == packageVersion ? kRevisionTakenText : kRevisionNotYetText;
    return FillIn(text.In(japanese), {{"revision", *revision}});
}
