/*
 * Builds the welcome notice's title, product and version lines, ASPI line and disclaimer from the
 * configuration's INQUIRY pattern, version and caution kind. DeriveNoticeIdentity cuts the pattern
 * into a vendor field and a product field, takes the model from the product's words, and flags
 * whether the vendor is kOurVendor. MakeNoticeParts then fills the bilingual notice with these
 * values and the drive class word.
 */
#include "app/notice_text.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "config/program_texts.h"

namespace {

// Field widths of standard SCSI INQUIRY data: vendor 8 bytes, product 16.
constexpr size_t kVendorLength = 8;
constexpr size_t kProductLength = 16;
constexpr size_t kModelRoom = 16;
constexpr size_t kVersionLength = 4;
constexpr std::string_view kOurVendor = "ZORVANT";

// Tests the same blank set as isspace in the C locale, without depending on the current locale,
// and works for any char value, negative ones included.
bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

std::string_view TrimRight(std::string_view text) {
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    return text;
}

std::string_view TrimLeft(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    return text;
}

// Only the text before the first ';' counts; without one, the whole text is kept.
std::string_view CutAtSemicolon(std::string_view text) {
    const size_t end = text.find(';');
    return end == std::string_view::npos ? text : text.substr(0, end);
}

// Runs of blanks separate words and never yield an empty one: "  DRV-W  1234 " gives DRV-W and
// 1234.
std::vector<std::string_view> Words(std::string_view text) {
    std::vector<std::string_view> words;
    size_t at = 0;
    while (at < text.size()) {
        while (at < text.size() && IsBlank(text[at])) ++at;
        const size_t begin = at;
        while (at < text.size() && !IsBlank(text[at])) ++at;
        if (at > begin) words.push_back(text.substr(begin, at - begin));
    }
    return words;
}

// The notice: {vendor} and {model} from the package's identity, {class} the drive class.
constexpr BilingualText kNotice{
    "{vendor} {class} Drive Firmware Update Program\r\n\r\nThis program can update the firmware "
    "for the {vendor} {class} Drive, Model {model}\r\n\r\n{vendor} DOES NOT, AND CANNOT, "
    "WARRANT THE PERFORMANCE OF, OR THE RESULTS YOU MAY OBTAIN BY USING THIS SOFTWARE.\r\nAT NO "
    "TIME WILL {vendor} BE LIABLE FOR ANY DAMAGES INCLUDING, BUT NOT LIMITED TO, LOST PROFITS "
    "OR CONSEQUENTIAL DAMAGES, EVEN IF {vendor} HAS BEEN ADVISED OF THE POSSIBILITY OF SUCH "
    "DAMAGES, OR FOR ANY CLAIM BY ANY OTHER PARTY.\r\n\r\nCAUTION!\r\nPlease close any other "
    "software application(s) that are running, and eject any disc that may be present in the "
    "{class} drive you wish to update.",
    "{vendor} {class}ドライブ　ファームウェア更新プログラム\r\n\r\n本プログラムは{vendor} {class} "
    "{model} のファームウェアを更新します。\r\n\r\n{vendorInJapanese}は、本ソフトウェアを使用"
    "することによって得られる動作や結果の影響について、一切の責任及び業務から逃れるものとします。"
    "\r\n本ソフトウェアを使用することによって生じた利益の損失、重大なダメージ、金銭的損害など、"
    "いかなる損害に対し、たとえ{vendorInJapanese}が、そのようなダメージの可能性について認知して"
    "いたとしても、あるいは第三者から指摘されていたとしても、一切責任を負わないものとします。"
    "\r\n\r\n警告！\r\nアップグレードを行う前に、起動中の他のアプリケーションを全て終了し、"
    "{class}ドライブからディスクを取り出して下さい。"};

constexpr BilingualText kAspiNeeded{"WNASPI32.DLL is necessary for this program.",
                                    "本プログラムの実行にはWNASPI32.DLLが必要です。"};

}  // namespace

// Example: "ABC     DRV-W 1234;X" gives vendor ABC and product part "DRV-W 1234;X"; the words
// before ';' are DRV-W and 1234, so the model is 1234, the product is "DRV-W 1234", and both
// vendor flags are false.
NoticeIdentity DeriveNoticeIdentity(std::string_view patterns) {
    // A pattern of 8 characters or fewer has no product part; a product part shorter than 16 is
    // taken as it is.
    const std::string_view head = patterns.substr(0, std::min(patterns.size(), kVendorLength));
    const std::string_view productPart = patterns.size() > kVendorLength
                                             ? patterns.substr(kVendorLength, kProductLength)
                                             : std::string_view();
    const std::string_view vendor = TrimRight(head);
    const std::vector<std::string_view> words = Words(CutAtSemicolon(TrimLeft(productPart)));
    // With two or more words the second is the model, a single word is the model itself, and no
    // words leave it empty.
    std::string_view model = words.size() >= 2 ? words[1] : words.empty() ? "" : words[0];
    model = model.substr(0, std::min(model.size(), kModelRoom));

    NoticeIdentity identity;
    identity.vendor = std::string(vendor);
    identity.model = std::string(model);
    // The product keeps any leading blanks, unlike the words the model is taken from.
    identity.product = std::string(TrimRight(CutAtSemicolon(productPart)));
    // Any vendor that begins with kOurVendor counts here, while the logo needs the whole 8-byte
    // field to be kOurVendor followed by one space.
    identity.ourVendor = vendor.substr(0, kOurVendor.size()) == kOurVendor;
    identity.ourLogo = head == "ZORVANT ";
    return identity;
}

// Kinds 1 to 4 name the class; any other kind leaves it empty, and the notice then reads with no
// class word.
std::string DriveClassWord(uint8_t cautionKind) {
    switch (cautionKind) {
    case 1: return "CD-R";
    case 2: return "CD-R/RW";
    case 3: return "CD-ROM";
    case 4:
        // One character in either language; shown from UTF-8, the code page plays no part.
        return "DVD±R/RW";
    default: return "";
    }
}

std::string NoticeTitle(const NoticeIdentity& identity, std::string_view version) {
    return identity.model + " Firmware " + std::string(version) + " - Welcome";
}

std::string AssembleNoticeText(const NoticeIdentity& id, const std::string& classWord,
                               bool japanese) {
    // The Japanese sentences name our vendor in katakana.
    const std::string vendorInJapanese = id.ourVendor ? std::string("ゾルバント") : id.vendor;
    return FillIn(kNotice.In(japanese), {{"vendor", id.vendor},
                                         {"vendorInJapanese", vendorInJapanese},
                                         {"class", classWord},
                                         {"model", id.model}});
}

std::string AspiNeededText(bool japanese) { return kAspiNeeded.In(japanese); }

bool NoticeNamesAspi(const UpdateConfig& config) {
    // Any non-zero NoPassThrough, as well as OsKind 0, brings the ASPI line.
    return config.OsKind == 0 || config.NoPassThrough != 0;
}

NoticeParts MakeNoticeParts(const UpdateConfig& config, bool japanese) {
    // strnlen stops at the array's end, so a field filled to its last byte without a terminator is
    // still read within bounds.
    const std::string_view patterns(config.InquiryPatterns,
                                    strnlen(config.InquiryPatterns, sizeof config.InquiryPatterns));
    const NoticeIdentity identity = DeriveNoticeIdentity(patterns);
    const std::string version(config.Version, strnlen(config.Version, kVersionLength));

    NoticeParts parts;
    parts.Title = NoticeTitle(identity, version);
    parts.ProductLine = identity.product + "  Firmware";
    parts.VersionLine = "Version " + version;
    if (NoticeNamesAspi(config)) parts.AspiLine = AspiNeededText(japanese);
    parts.Notice = AssembleNoticeText(identity, DriveClassWord(config.CautionKind), japanese);
    return parts;
}
