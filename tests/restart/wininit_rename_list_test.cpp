// Deletion at the next boot on both families: the platform's on the NT family, and on the 9x
// family the list in WININIT.INI, as file contents before and after.
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "config/update_config.h"
#include "platform/platform.h"
#include "platform/substitute/fake_system_info.h"
#include "platform/substitute/recording_boot_deletion.h"
#include "restart/delete_on_reboot.h"
#include "tests/support/temp_folder.h"

using test_support::TempFolder;

namespace fs = std::filesystem;

namespace {

// The file to be deleted at the next boot; every case schedules this same path.
const std::string kCopy = "/tmp/REB_0000.EXE";
// The line every WININIT case expects at the very end of the file. It always ends in CR LF, even
// when the file's own lines end in a bare LF.
const std::string kEntry = "NUL=/tmp/REB_0000.EXE\r\n";
// Exactly one 254-character read piece. Followed directly by "[RENAME]", it puts the header at the
// start of the second piece. With one character dropped, the header begins at offset 253 and is
// split across two pieces, so it is not recognised and a second header is appended.
const std::string kLong(254, 'x');

// Returns nullopt for a missing file, so a case can tell "no list was created" apart from "an
// empty list was written".
std::optional<std::string> ReadIfThere(const fs::path& path) {
    if (!fs::exists(path)) return std::nullopt;
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

class DeleteOnReboot : public ::testing::Test {
protected:
    // Points the Windows folder at the temporary folder, so WININIT.INI is created there. OsKind 0
    // takes the list path; the NT test shows that 1 and 2 go to the platform instead.
    DeleteOnReboot() {
        system_.Windows = folder_.Path().string();
        Config.OsKind = 0;
    }

    // Starts from the current services and replaces only the system information and the next-boot
    // deletion with the fixture's substitutes.
    platform::Services WithSubstitutes() {
        platform::Services services = platform::Platform();
        services.System = &system_;
        services.NextBoot = &nextBoot_;
        return services;
    }

    fs::path List() const { return fs::path(system_.Windows) / "WININIT.INI"; }

    TempFolder folder_;
    platform::substitute::FakeSystemInfo system_;
    platform::substitute::RecordingBootDeletion nextBoot_;
    // Declared last, so it is built after the substitutes whose addresses it takes and destroyed
    // before them.
    platform::ScopedServices scoped_{WithSubstitutes()};
};

struct ListCase {
    const char* name;
    std::optional<std::string> before;  // nullopt: no file
    std::string after;
};

// clang-format off
const ListCase kLists[] = {
    {"Missing", std::nullopt, "[RENAME]\r\n" + kEntry},
    {"Empty", "", "[RENAME]\r\n" + kEntry},
    {"NoHeader", "[other]\r\nA=1\r\n", "[other]\r\nA=1\r\n[RENAME]\r\n" + kEntry},
    {"LowerCaseHeader", "[rename]\r\nNUL=C:\\OLD.EXE\r\n",
     "[rename]\r\nNUL=C:\\OLD.EXE\r\n[RENAME]\r\n" + kEntry},
    {"HeaderAtTheStart", "[RENAME]\r\nNUL=C:\\OLD.EXE\r\n", "[RENAME]\r\nNUL=C:\\OLD.EXE\r\n" + kEntry},
    // The entry goes to the end of the file even when another section follows the header.
    {"HeaderInTheMiddle", "A=1\r\n[RENAME]\r\nNUL=C:\\OLD.EXE\r\n[other]\r\nB=2\r\n",
     "A=1\r\n[RENAME]\r\nNUL=C:\\OLD.EXE\r\n[other]\r\nB=2\r\n" + kEntry},
    {"HeaderWithMoreOnItsLine", "[RENAME] ; pending\r\n", "[RENAME] ; pending\r\n" + kEntry},
    {"HeaderIndented", " [RENAME]\r\n", " [RENAME]\r\n[RENAME]\r\n" + kEntry},
    {"LineFeedsOnly", "[RENAME]\nNUL=C:\\OLD.EXE\n", "[RENAME]\nNUL=C:\\OLD.EXE\n" + kEntry},
    // A last line without a line end is ended first, so that the new lines stand on their own.
    {"NoLastLineEnd", "[RENAME]", "[RENAME]\r\n" + kEntry},
    {"NoLastLineEndNoHeader", "A=1", "A=1\r\n[RENAME]\r\n" + kEntry},
    // Lines are read in pieces of 254 characters, the line end counted; each piece is tested
    // as a line.
    {"LongLineThenHeader", kLong + "\r\n[RENAME]\r\n", kLong + "\r\n[RENAME]\r\n" + kEntry},
    {"HeaderStartsTheSecondPiece", kLong + "[RENAME]\r\n", kLong + "[RENAME]\r\n" + kEntry},
    {"HeaderAcrossPieces", kLong.substr(1) + "[RENAME]\r\n",
     kLong.substr(1) + "[RENAME]\r\n[RENAME]\r\n" + kEntry},
    {"HeaderAfterAFullPieceLine", std::string(253, 'x') + "\r\n[RENAME]\r\n",
     std::string(253, 'x') + "\r\n[RENAME]\r\n" + kEntry},
};
// clang-format on

class WininitList : public DeleteOnReboot, public ::testing::WithParamInterface<ListCase> {};

// The file is written only when the case has prior contents. The final bytes must match exactly,
// and nothing may reach the platform's next-boot deletion.
TEST_P(WininitList, GetsTheEntryAndTheHeaderWhenMissing) {
    const ListCase& c = GetParam();
    if (c.before) folder_.Write("WININIT.INI", *c.before);
    ScheduleDeleteOnReboot(kCopy);
    EXPECT_EQ(ReadIfThere(List()), c.after);
    EXPECT_TRUE(nextBoot_.Paths.empty());
}

// Each case's name becomes the test's suffix, so names must be unique and valid as test names.
INSTANTIATE_TEST_SUITE_P(Contents, WininitList, ::testing::ValuesIn(kLists),
                         [](const ::testing::TestParamInfo<ListCase>& param) {
                             return param.param.name;
                         });

// Brackets the length limit: at 115 characters the list is written, at 116 nothing is.
TEST_F(DeleteOnReboot, WindowsFolderOfAtMost115Characters) {
    struct Case {
        size_t length;
        bool written;
    };
    for (const Case c : {Case{115, true}, Case{116, false}}) {
        SCOPED_TRACE(c.length);
        const std::string base = folder_.Path().string() + "/";
        ASSERT_LT(base.size(), c.length);
        // Pads the temporary folder's path with 'w' characters up to exactly the wanted length;
        // the ASSERT_LT above guarantees there is room to pad.
        const fs::path windows = base + std::string(c.length - base.size(), 'w');
        fs::create_directory(windows);
        ASSERT_EQ(windows.string().size(), c.length);
        system_.Windows = windows.string();

        ScheduleDeleteOnReboot(kCopy);
        EXPECT_EQ(ReadIfThere(List()),
                  c.written ? std::optional<std::string>("[RENAME]\r\n" + kEntry) : std::nullopt);
    }
}

// An empty Windows folder name leaves the temporary folder untouched and asks the platform for
// nothing.
TEST_F(DeleteOnReboot, NothingWithoutAWindowsFolder) {
    system_.Windows = "";
    ScheduleDeleteOnReboot(kCopy);
    EXPECT_TRUE(fs::is_empty(folder_.Path()));
    EXPECT_TRUE(nextBoot_.Paths.empty());
}

TEST_F(DeleteOnReboot, NtFamilyAsksThePlatformAndWritesNoList) {
    // Each of the two calls records kCopy once, hence two identical entries and no list file.
    for (const uint8_t osKind : {uint8_t{1}, uint8_t{2}}) {
        Config.OsKind = osKind;
        ScheduleDeleteOnReboot(kCopy);
    }
    EXPECT_EQ(nextBoot_.Paths, (std::vector<std::string>{kCopy, kCopy}));
    EXPECT_FALSE(fs::exists(List()));
}

}  // namespace
