// The notice dialog initialised from the configuration, in both languages: title, labels
// with their texts, colours and fonts, the notice, the logo, focus and the two results.
#include <cctype>
#include <functional>
#include <optional>

#include <gtest/gtest.h>
#include <QApplication>
#include <QFontInfo>
#include <QKeyEvent>
#include <QPushButton>
#include <QTimer>

#include "ui/color_label.h"
#include "ui/dialog_templates.h"
#include "ui/fonts.h"
#include "ui/notice_dialog.h"
#include "ui_state.h"

namespace {

// Builds CNoticeDlg from the global program state and checks what it shows: title, labels, the
// notice text, the logo, fonts, colours, focus and the DoModal result. The dialog takes its input
// from Config rather than from arguments, so every test runs in the same order: ResetProgramState,
// set the Config fields, construct the dialog, then call OnInitDialog. A parameterised table
// checks each control for every case, a second table compares the entire notice, and two plain
// tests cover the label looks and the ways of closing the dialog. kEnglish and kJapanese are the
// language codes given to ResetProgramState, and a case counts as Japanese only when its code
// equals kJapanese.
constexpr uint32_t kEnglish = 1033;
constexpr uint32_t kJapanese = 1041;

// Passes the byte length explicitly so the whole UTF-8 range is converted; used to compare a label
// with NoticeText, which returns a std::string.
QString Q(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// One row of the parameterised test: the fields down to noPassThrough go into Config before the
// dialog is built, and the rest are what it must show.
struct NoticeCase {
    const char* name;
    // In every row the product begins at the ninth character and ends at ';', so "ZORVANTXCD-RW
    // X2;" splits into ZORVANTX and "CD-RW   X2", and text after the ';' is ignored.
    const char* patterns;
    const char* version;
    // Read across the rows, kind 1 names a CD-R drive, 2 CD-R/RW, 3 CD-ROM, 4 DVD±R/RW, and 5
    // leaves the name empty, which gives the doubled blanks expected in that row.
    uint8_t cautionKind;
    uint32_t lcid;
    // Only the row with OsKind 0 and the row with NoPassThrough 1 expect text on the information
    // line.
    uint8_t osKind;
    uint8_t noPassThrough;
    // Expected.
    const char* title;
    // The product with its trailing blanks dropped, then two blanks and Firmware: "DVDR   ZV-314K
    // " becomes "DVDR   ZV-314K  Firmware".
    const char* productLine;
    const char* versionLine;
    // The text the notice must start with, checked with rfind at position 0.
    const char* noticeBegins;
    const char* noticeContains;  // "" when nothing more is checked
    // Expected visible for the ZORVANT rows, and hidden for ACME and for the glued vendor word
    // ZORVANTX.
    bool logoShown;
    // An empty string means the information line must stay blank.
    const char* information;
};

// clang-format off
const NoticeCase kCases[] = {
    {"english DVD", "ZORVANT DVDR   ZV-314K  ;", "1.05", 4, kEnglish, 2, 0,
     "ZV-314K Firmware 1.05 - Welcome", "DVDR   ZV-314K  Firmware", "Version 1.05",
     "ZORVANT DVD±R/RW Drive Firmware Update Program\r\n\r\nThis program can update the "
     "firmware for the ZORVANT DVD±R/RW Drive, Model ZV-314K\r\n\r\nZORVANT DOES NOT",
     "AT NO TIME WILL ZORVANT BE LIABLE", true, ""},
    {"japanese DVD", "ZORVANT DVDR   ZV-314K  ;", "1.05", 4, kJapanese, 2, 0,
     "ZV-314K Firmware 1.05 - Welcome", "DVDR   ZV-314K  Firmware", "Version 1.05",
     "ZORVANT DVD±R/RWドライブ　ファームウェア更新プログラム\r\n\r\n本プログラムはZORVANT "
     "DVD±R/RW ZV-314K のファームウェアを更新します。\r\n\r\nゾルバントは、",
     "たとえゾルバントが、", true, ""},
    {"one-word product", "ZORVANT ZV100;", "2.00", 1, kEnglish, 2, 0,
     "ZV100 Firmware 2.00 - Welcome", "ZV100  Firmware", "Version 2.00",
     "ZORVANT CD-R Drive Firmware", "Drive, Model ZV100\r\n", true, ""},
    {"other vendor in japanese", "ACME    CD-RW   X1;", "1.10", 2, kJapanese, 2, 0,
     "X1 Firmware 1.10 - Welcome", "CD-RW   X1  Firmware", "Version 1.10",
     "ACME CD-R/RWドライブ", "\r\n\r\nACMEは、", false, ""},
    {"short pattern ends at ';'", "ZORVANT CD ZV1;NEXT    PATTERN", "1.00", 3, kEnglish, 2, 0,
     "ZV1 Firmware 1.00 - Welcome", "CD ZV1  Firmware", "Version 1.00",
     "ZORVANT CD-ROM Drive", "Model ZV1\r\n", true, ""},
    {"vendor word without its blank", "ZORVANTXCD-RW   X2;", "1.00", 5, kEnglish, 2, 0,
     "X2 Firmware 1.00 - Welcome", "CD-RW   X2  Firmware", "Version 1.00",
     "ZORVANTX  Drive Firmware", "present in the  drive", false, ""},
    {"9x family needs the ASPI manager", "ZORVANT CD-RW   X3;", "1.00", 2, kEnglish, 0, 0,
     "X3 Firmware 1.00 - Welcome", "CD-RW   X3  Firmware", "Version 1.00", "ZORVANT", "", true,
     "WNASPI32.DLL is necessary for this program."},
    {"pass-through turned off, japanese", "ZORVANT CD-RW   X3;", "1.00", 2, kJapanese, 2, 1,
     "X3 Firmware 1.00 - Welcome", "CD-RW   X3  Firmware", "Version 1.00", "ZORVANT", "", true,
     "本プログラムの実行にはWNASPI32.DLLが必要です。"},
};
// clang-format on

void PrintTo(const NoticeCase& c, std::ostream* out) { *out << c.name; }

// The PrintTo overload above makes gtest print only the case name for a failing parameter.
class NoticeDialogTest : public ::testing::TestWithParam<NoticeCase> {};

TEST_P(NoticeDialogTest, InitialisesEveryControlFromTheConfiguration) {
    const NoticeCase& c = GetParam();
    // The reset comes first so that no Config value from an earlier case carries over, and the
    // fields are set before the dialog exists because OnInitDialog reads them.
    ResetProgramState(c.lcid);
    SetField(Config.InquiryPatterns, c.patterns);
    SetField(Config.Version, c.version);
    Config.CautionKind = c.cautionKind;
    Config.OsKind = c.osKind;
    Config.NoPassThrough = c.noPassThrough;

    CNoticeDlg dialog;
    // Called by hand so the controls are filled without a modal loop; show follows so that
    // visibility can be checked.
    dialog.OnInitDialog();
    dialog.show();
    const bool japanese = c.lcid == kJapanese;

    EXPECT_EQ(dialog.windowTitle(), QString::fromUtf8(c.title));
    EXPECT_EQ(dialog.Label(ui::kIdcProductLine)->text(), QString::fromUtf8(c.productLine));
    EXPECT_EQ(dialog.Label(ui::kIdcVersionLine)->text(), QString::fromUtf8(c.versionLine));
    // rfind starting at position 0 can match only at the start, so this is a starts-with test; the
    // whole notice is printed on failure.
    EXPECT_EQ(dialog.NoticeText().rfind(c.noticeBegins, 0), 0u) << dialog.NoticeText();
    // An empty noticeContains is found at position 0, so rows with nothing more to check pass this
    // line.
    EXPECT_NE(dialog.NoticeText().find(c.noticeContains), std::string::npos) << dialog.NoticeText();
    // The label must show exactly the string the dialog built, with no conversion loss.
    EXPECT_EQ(dialog.Label(ui::kIdcNoticeText)->text(), Q(dialog.NoticeText()));
    // isVisible is meaningful only because the dialog was shown above.
    EXPECT_EQ(dialog.Controls().Find(ui::kIdcLogo)->isVisible(), c.logoShown);
    EXPECT_EQ(dialog.Label(ui::kIdcInformationLine)->text(), QString::fromUtf8(c.information));
    // Template texts that stay.
    EXPECT_EQ(dialog.Label(ui::kIdcNoticeGroup)->text(), QStringLiteral("Notice"));
    EXPECT_EQ(dialog.Label(ui::kIdcCopyrightLine)->text(),
              QString::fromUtf8(ui::NoticeDialogTemplate().controls[8].text));
    // The ampersand marks the mnemonic, so the template's button text is expected as it stands.
    EXPECT_EQ(dialog.Controls().As<QPushButton>(ui::kIdcOk)->text(), QStringLiteral("&OK"));

    // Fonts: the Japanese face where Japanese text is shown, the dialog's font elsewhere.
    const bool japaneseNoticeFont = japanese;
    const CColorLabel* notice = dialog.Label(ui::kIdcNoticeText);
    // OwnFont is non-null only for a label with a font of its own rather than the dialog's; for
    // the notice that happens exactly in the Japanese rows.
    EXPECT_EQ(notice->OwnFont() != nullptr, japaneseNoticeFont);
    if (japaneseNoticeFont) {
        // The requested family is the Japanese face name. QFontInfo reports the face the font
        // system actually matched, and the test expects an IPA face to stand in for it.
        EXPECT_EQ(notice->OwnFont()->family(), QString::fromUtf8("ＭＳ ゴシック"));
        EXPECT_TRUE(QFontInfo(*notice->OwnFont()).family().startsWith("IPA"));
    }
    const CColorLabel* information = dialog.Label(ui::kIdcInformationLine);
    // Only a Japanese row with non-empty information text gives the information line its own font;
    // in the table that is the pass-through row.
    EXPECT_EQ(information->OwnFont() != nullptr, japanese && *c.information != '\0');

    // Focus rests on the notice.
    QApplication::setActiveWindow(&dialog);
    EXPECT_EQ(dialog.focusWidget(), notice);
}

// Case names become test names with every character that is not a letter or digit replaced by '_',
// so "short pattern ends at ';'" becomes short_pattern_ends_at____.
INSTANTIATE_TEST_SUITE_P(Cases, NoticeDialogTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<NoticeCase>& param) {
                             std::string name;
                             for (const char* p = param.param.name; *p; ++p)
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return name;
                         });

// The whole notice, word for word, so that a changed word anywhere in the long disclaimer
// sentences shows. \u3000 is the ideographic space after ドライブ.
struct WholeNoticeCase {
    const char* name;
    const char* patterns;
    uint8_t cautionKind;
    uint32_t lcid;
    // The full expected text, with CRLF line breaks, compared for exact equality.
    const char* notice;
};

// clang-format off
const WholeNoticeCase kWholeNotices[] = {
    {"EnglishDvd", "ZORVANT DVDR   ZV-314K  ;", 4, kEnglish,
     "ZORVANT DVD±R/RW Drive Firmware Update Program\r\n"
     "\r\n"
     "This program can update the firmware for the ZORVANT DVD±R/RW Drive, Model "
     "ZV-314K\r\n"
     "\r\n"
     "ZORVANT DOES NOT, AND CANNOT, WARRANT THE PERFORMANCE OF, OR THE RESULTS YOU "
     "MAY OBTAIN BY USING THIS SOFTWARE.\r\n"
     "AT NO TIME WILL ZORVANT BE LIABLE FOR ANY DAMAGES INCLUDING, BUT NOT LIMITED "
     "TO, LOST PROFITS OR CONSEQUENTIAL DAMAGES, EVEN IF ZORVANT HAS BEEN ADVISED "
     "OF THE POSSIBILITY OF SUCH DAMAGES, OR FOR ANY CLAIM BY ANY OTHER PARTY.\r\n"
     "\r\n"
     "CAUTION!\r\n"
     "Please close any other software application(s) that are running, and eject "
     "any disc that may be present in the DVD±R/RW drive you wish to update."},
    {"EnglishOtherVendor", "ACME    CD-RW   X1;", 1, kEnglish,
     "ACME CD-R Drive Firmware Update Program\r\n"
     "\r\n"
     "This program can update the firmware for the ACME CD-R Drive, Model X1\r\n"
     "\r\n"
     "ACME DOES NOT, AND CANNOT, WARRANT THE PERFORMANCE OF, OR THE RESULTS YOU "
     "MAY OBTAIN BY USING THIS SOFTWARE.\r\n"
     "AT NO TIME WILL ACME BE LIABLE FOR ANY DAMAGES INCLUDING, BUT NOT LIMITED "
     "TO, LOST PROFITS OR CONSEQUENTIAL DAMAGES, EVEN IF ACME HAS BEEN ADVISED "
     "OF THE POSSIBILITY OF SUCH DAMAGES, OR FOR ANY CLAIM BY ANY OTHER PARTY.\r\n"
     "\r\n"
     "CAUTION!\r\n"
     "Please close any other software application(s) that are running, and eject "
     "any disc that may be present in the CD-R drive you wish to update."},
    {"JapaneseDvd", "ZORVANT DVDR   ZV-314K  ;", 4, kJapanese,
     "ZORVANT DVD±R/RWドライブ\u3000ファームウェア更新プログラム\r\n"
     "\r\n"
     "本プログラムはZORVANT DVD±R/RW ZV-314K のファームウェアを更新します。\r\n"
     "\r\n"
     "ゾルバントは、本ソフトウェアを使用することによって得られる動作や結果の影響について、"
     "一切の責任及び業務から逃れるものとします。\r\n"
     "本ソフトウェアを使用することによって生じた利益の損失、"
     "重大なダメージ、金銭的損害など、いかなる損害に対し、"
     "たとえゾルバントが、そのようなダメージの可能性について認知していたとしても、"
     "あるいは第三者から指摘されていたとしても、一切責任を負わないものとします。\r\n"
     "\r\n"
     "警告！\r\n"
     "アップグレードを行う前に、起動中の他のアプリケーションを全て終了し、"
     "DVD±R/RWドライブからディスクを取り出して下さい。"},
    {"JapaneseOtherVendor", "ACME    CD-RW   X1;", 2, kJapanese,
     "ACME CD-R/RWドライブ\u3000ファームウェア更新プログラム\r\n"
     "\r\n"
     "本プログラムはACME CD-R/RW X1 のファームウェアを更新します。\r\n"
     "\r\n"
     "ACMEは、本ソフトウェアを使用することによって得られる動作や結果の影響について、"
     "一切の責任及び業務から逃れるものとします。\r\n"
     "本ソフトウェアを使用することによって生じた利益の損失、"
     "重大なダメージ、金銭的損害など、いかなる損害に対し、"
     "たとえACMEが、そのようなダメージの可能性について認知していたとしても、"
     "あるいは第三者から指摘されていたとしても、一切責任を負わないものとします。\r\n"
     "\r\n"
     "警告！\r\n"
     "アップグレードを行う前に、起動中の他のアプリケーションを全て終了し、"
     "CD-R/RWドライブからディスクを取り出して下さい。"},
};
// clang-format on

TEST(NoticeDialogTextTest, ShowsTheWholeNoticeWordForWord) {
    for (const WholeNoticeCase& c : kWholeNotices) {
        // The cases run in one loop, so the trace names the case behind a failure.
        SCOPED_TRACE(c.name);
        ResetProgramState(c.lcid);
        SetField(Config.InquiryPatterns, c.patterns);
        // The version and OsKind 2 are fixed here; the version appears nowhere in these notices,
        // and OsKind 2 keeps the first table's information line empty.
        SetField(Config.Version, "1.05");
        Config.CautionKind = c.cautionKind;
        Config.OsKind = 2;
        CNoticeDlg dialog;
        dialog.OnInitDialog();
        EXPECT_EQ(dialog.NoticeText(), c.notice);
        // Comparing both the built string and the label's text catches a loss in either the
        // building or the conversion.
        EXPECT_EQ(dialog.Label(ui::kIdcNoticeText)->text(), QString::fromUtf8(c.notice));
    }
}

TEST(NoticeDialogLooksTest, LabelsHaveTheirColoursAndFonts) {
    ResetProgramState(kEnglish);
    SetField(Config.InquiryPatterns, "ZORVANT DVDR   ZV-314K  ;");
    SetField(Config.Version, "1.05");
    Config.CautionKind = 4;
    CNoticeDlg dialog;
    dialog.OnInitDialog();

    // The expected colour and font of one label. tenths is the size passed to TruncatedPixelHeight
    // together with the screen's vertical dpi.
    struct Look {
        int id;
        std::optional<QColor> text;  // none: not set, the dialog's default
        const char* family;          // nullptr: the dialog's font
        bool bold;
        int tenths;
    };
    const QColor black(0, 0, 0), blue(0, 0, 255), grey(128, 128, 128);
    // clang-format off
    const Look looks[] = {
        {ui::kIdcBackgroundPanel, std::nullopt, nullptr, false, 0},
        {ui::kIdcProductLine, blue, "Times New Roman", true, 190},
        {ui::kIdcVersionLine, black, "Times New Roman", false, 150},
        {ui::kIdcInformationLine, black, nullptr, false, 0},
        {ui::kIdcNoticeGroup, black, nullptr, false, 0},
        {ui::kIdcNoticeText, black, nullptr, false, 0},
        {ui::kIdcCopyrightLine, grey, "Arial", false, 85},
    };
    // clang-format on
    for (const Look& look : looks) {
        // Labels are told apart only by their control id in failure output.
        SCOPED_TRACE(look.id);
        const CColorLabel* label = dialog.Label(look.id);
        ASSERT_NE(label, nullptr);
        // OnReflectedCtlColor returns the brush and text colour the label paints with. Every label
        // in the list, the panel included, is expected to have a white brush.
        const CColorLabel::Colors colors = label->OnReflectedCtlColor();
        ASSERT_NE(colors.brush, nullptr);
        EXPECT_EQ(colors.brush->color(), QColor(Qt::white));
        // The panel row gives no text colour, so its colour is not checked.
        if (look.text) {
            EXPECT_EQ(colors.text, *look.text);
        }
        if (look.family == nullptr) {
            EXPECT_EQ(label->OwnFont(), nullptr);
        } else {
            ASSERT_NE(label->OwnFont(), nullptr);
            EXPECT_EQ(label->OwnFont()->family(), QString::fromUtf8(look.family));
            EXPECT_EQ(label->OwnFont()->bold(), look.bold);
            // The font is expected to have been set in pixels, so the expected size is computed
            // the same way from the tenths and the dpi.
            EXPECT_EQ(label->OwnFont()->pixelSize(),
                      ui::TruncatedPixelHeight(look.tenths, ui::ScreenDpiY()));
        }
    }
    // The panel is white behind every label.
    dialog.show();
    // The rendered dialog is grabbed and sampled at the panel's horizontal centre, three pixels
    // above its bottom edge, a point expected to show panel background rather than a label.
    const QImage shot = dialog.grab().toImage();
    const QRect panel = dialog.Controls().Find(ui::kIdcBackgroundPanel)->geometry();
    EXPECT_EQ(shot.pixelColor(panel.center().x(), panel.bottom() - 3), QColor(Qt::white));
}

TEST(NoticeDialogResultTest, OkGoesOnAndEveryOtherWayOutCancels) {
    ResetProgramState(kEnglish);
    SetField(Config.InquiryPatterns, "ZORVANT CD-RW   X1;");
    SetField(Config.Version, "1.00");
    Config.CautionKind = 2;
    struct Way {
        const char* name;
        std::function<void(CNoticeDlg&)> close;
        // The value DoModal must return: 1 for the ways that go on, 2 for those that cancel.
        int result;
    };
    // clang-format off
    const Way ways[] = {
        {"OK button", [](CNoticeDlg& d) { d.Controls().As<QPushButton>(ui::kIdcOk)->click(); }, 1},
        {"Enter", [](CNoticeDlg& d) {
             // Key events are sent to the focus widget, as a real key press would reach it.
             QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
             QApplication::sendEvent(d.focusWidget(), &press);
         }, 1},
        {"Cancel button", [](CNoticeDlg& d) { d.Controls().As<QPushButton>(ui::kIdcCancel)->click(); }, 2},
        {"Escape", [](CNoticeDlg& d) {
             QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
             QApplication::sendEvent(d.focusWidget(), &press);
         }, 2},
        {"close box", [](CNoticeDlg& d) { d.close(); }, 2},
    };
    // clang-format on
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        // A new dialog for each way, since each DoModal run ends with the dialog closed.
        CNoticeDlg dialog;
        // A zero timeout fires only once DoModal's event loop runs, so the closing action happens
        // inside the modal loop; using the dialog as the context object means the call is dropped
        // if the dialog is gone.
        QTimer::singleShot(0, &dialog, [&] {
            // The Enter and Escape ways send their key to the focus widget, so one must exist.
            ASSERT_NE(dialog.focusWidget(), nullptr);
            way.close(dialog);
        });
        EXPECT_EQ(dialog.DoModal(), way.result);
    }
}

}  // namespace
