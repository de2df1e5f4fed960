// The start-up sequence's decisions, with every stage and platform service substituted.
#include <algorithm>
#include <cstring>
#include <vector>

#include "app/startup_messages.h"
#include "config/image_buffers.h"
#include "config/program_values.h"
#include "scsi/exec_scsi_command.h"
#include "startup_fixture.h"

namespace {

using Calls = std::vector<std::string>;
const Calls kUpToAspiOpen{"LoadConfiguration", "AspiOpen"};

// With FWUPD.EXE as the executable, the profile handed to LoadConfiguration is FWUPD.INI. By the
// time of that call, the shared program state has been reset: the configuration is zeroed apart
// from three defaults, and the drive table, counters and selections are cleared.
TEST_F(StartupTest, ResetsProgramStateBeforeLoadingTheConfiguration) {
    system.Version = {platform::kPlatformWin32Nt, 5};
    system.Lcid = 1041;
    system.ExePath = "/home/user/package/FWUPD.EXE";
    RunStartup();

    ASSERT_FALSE(stages.calls.empty());
    EXPECT_EQ(stages.calls[0], "LoadConfiguration");
    EXPECT_EQ(stages.profileName, "FWUPD.INI");
    UpdateConfig expected;
    // The configuration is compared byte for byte, padding included. Zeroing the whole object
    // first makes its padding match the reset one, so only fields set below can differ.
    std::memset(&expected, 0, sizeof expected);
    expected.BufferSize = 8192;
    expected.WaitSeconds = 15;
    // An NT-family system of major version 5 gives OsKind 2; the TransportChoice table below
    // traces the same rule.
    expected.OsKind = 2;
    const auto* expectedBytes = reinterpret_cast<const unsigned char*>(&expected);
    // A byte comparison catches any field left over from an earlier test or run, not only the ones
    // named here.
    EXPECT_EQ(stages.configBytesAtLoad,
              std::vector<unsigned char>(expectedBytes, expectedBytes + sizeof expected));
    // The language is already read when the configuration loads, so the loader can use it.
    EXPECT_EQ(stages.lcidAtLoad, 1041u);
    EXPECT_TRUE(stages.driveTableZeroAtLoad);
    EXPECT_EQ(stages.chunkCounterAtLoad, 0u);
    EXPECT_EQ(stages.workerStateAtLoad, 0);
    EXPECT_EQ(stages.selectedDriveAtLoad, 0);
    EXPECT_EQ(stages.usePassThroughAtLoad, 0);
}

// ---- Restart-only mode, chosen by the executable's name -----------------------------------

struct NameCase {
    const char* exePath;
    bool restartOnly;
};

// The fixture's substituted services plus one executable path per instance.
class RestartOnlyByName : public StartupTest, public ::testing::WithParamInterface<NameCase> {};

// A restart copy's name skips the whole normal sequence. Its only recorded stage is the restart,
// after one eight-second wait: 8000 ms.
TEST_P(RestartOnlyByName, WaitsEightSecondsAndRestartsWithoutConfiguration) {
    const NameCase& c = GetParam();
    system.ExePath = c.exePath;
    system.Lcid = 1041;
    system.Version = {platform::kPlatformWin32Nt, 4};
    RunStartup();

    if (c.restartOnly) {
        EXPECT_EQ(stages.calls, Calls{"RestartComputer"});
        EXPECT_EQ(events.WaitTimeouts(), std::vector<uint32_t>{8000});
        EXPECT_EQ(stages.waitsBeforeRestart, 1u) << "the wait comes before the restart";
        // A live count of 0 means the event created for the sleep was closed again before the
        // restart.
        EXPECT_EQ(events.LiveCount(), 0) << "the sleep's event is closed";
        // The restart needs the OS family and the language, so both are set first.
        EXPECT_EQ(stages.osKindAtRestart, 1);
        EXPECT_EQ(stages.lcidAtRestart, 1041u);
        EXPECT_TRUE(messages.Boxes().empty());
    } else {
        // Any other name takes the normal path. It begins with LoadConfiguration, never restarts
        // and never waits.
        ASSERT_FALSE(stages.calls.empty());
        EXPECT_EQ(stages.calls[0], "LoadConfiguration");
        EXPECT_EQ(std::count(stages.calls.begin(), stages.calls.end(), "RestartComputer"), 0);
        EXPECT_TRUE(events.WaitTimeouts().empty());
    }
}

// Only the last path component is matched, so REB_0001.EXE with no folder qualifies, while
// /tmp/REB_0001.EXE/zvfirm does not. Upper-case hexadecimal (00AF), a lower-case extension, five
// digits and a non-hex digit (12G4) each fail the match.
INSTANTIATE_TEST_SUITE_P(
    Names, RestartOnlyByName,
    // Only the shape of the program's own restart copies, "REB_" with four lower-case
    // hexadecimal digits and ".EXE"; any other name that begins with "REB" runs normally.
    ::testing::Values(NameCase{"/tmp/REB_0001.EXE", true}, NameCase{"/tmp/REB_00af.EXE", true},
                      NameCase{"REB_0001.EXE", true}, NameCase{"/usr/bin/REBOOT.EXE", false},
                      NameCase{"/tmp/REB_0001", false}, NameCase{"/tmp/REB", false},
                      NameCase{"/tmp/REB_00AF.EXE", false}, NameCase{"/tmp/REB_0000.exe", false},
                      NameCase{"/tmp/REB_00000.EXE", false}, NameCase{"/tmp/REB_12G4.EXE", false},
                      NameCase{"/tmp/REB_0001.EXE/zvfirm", false},
                      NameCase{"/tmp/reb_0001.exe", false}, NameCase{"/opt/Reb_0001", false},
                      NameCase{"/opt/RE", false}, NameCase{"/opt/RE.B", false},
                      NameCase{"/opt/REB_dir/zvfirm", false}, NameCase{"/opt/xREB", false},
                      NameCase{"/opt/zvfirm", false}));

// Without an event to sleep on, the restart copy still reaches the restart. Event creation is
// tried exactly once and not retried.
TEST_F(StartupTest, RestartOnlyStillRestartsWhenNoEventCanBeCreated) {
    system.ExePath = "/tmp/REB_00ff.EXE";
    events.FailCreation(true);
    RunStartup();
    EXPECT_EQ(stages.calls, Calls{"RestartComputer"});
    EXPECT_EQ(events.FailedCreationCount(), 1);
}

// ---- Messages for the configuration's codes -----------------------------------------------

struct CodeCase {
    // The configuration result code that LoadConfiguration reports, with the box text expected for
    // it in each language.
    uint8_t code;
    const char* english;
    const char* japanese;
};

class ConfigurationFailure : public StartupTest, public ::testing::WithParamInterface<CodeCase> {};

// Every code is tried under four language identifiers. A nonzero code ends the run with 1 after
// one Stop box and no stage beyond the load.
TEST_P(ConfigurationFailure, ShowsItsMessageInTheUsersLanguageAndEnds) {
    const CodeCase& c = GetParam();
    // Only exactly 1041 is Japanese; 2065 is another Japanese identifier and reads English.
    for (const uint32_t lcid : {1033u, 1041u, 2065u, 0u}) {
        SCOPED_TRACE(lcid);
        // Each round gets fresh stages, so one round's calls never add to the next round's
        // expected list.
        RecordingStages freshStages;
        freshStages.configCode = c.code;
        stages = freshStages;
        platform::substitute::RecordingMessageBoxes boxes;
        // Each round records into its own boxes, so the one-box check counts only this round's
        // box.
        const platform::ScopedService scoped(&platform::Services::Messages, &boxes);
        system.Lcid = lcid;

        EXPECT_EQ(RunStartup(), 1);

        EXPECT_EQ(stages.calls, Calls{"LoadConfiguration"});
        ASSERT_EQ(boxes.Boxes().size(), 1u);
        const auto box = boxes.Boxes()[0];
        EXPECT_EQ(box.text, lcid == 1041 ? c.japanese : c.english);
        EXPECT_EQ(box.title, "Error - Upgrade Program");
        EXPECT_EQ(box.icon, platform::MessageIcon::Stop);
        EXPECT_EQ(box.buttons, platform::MessageButtons::Ok);
    }
}

// Code 1 means the INI file is missing, and 10 means the firmware file is missing. Codes 11 and 12
// are read failures. Every other code listed, 2 to 9, 20 to 22 and 255, falls to the value-error
// text.
INSTANTIATE_TEST_SUITE_P(
    Codes, ConfigurationFailure,
    ::testing::Values(
        CodeCase{1, "INI file not found. (Code 1)", "INIファイルが見つかりません。(Code 1)"},
        CodeCase{10, "Firmware file not found. (Code 10)",
                 "ファームウェアファイルが見つかりません。(Code 10)"},
        CodeCase{11, "Firmware file reading failure. (Code 11)",
                 "ファームウェアの読み込みに失敗しました。(Code 11)"},
        CodeCase{12, "Firmware file reading failure. (Code 12)",
                 "ファームウェアの読み込みに失敗しました。(Code 12)"},
        CodeCase{2, "INI file value error. (Code 2)", "INIファイルの値が異常です。(Code 2)"},
        CodeCase{3, "INI file value error. (Code 3)", "INIファイルの値が異常です。(Code 3)"},
        CodeCase{4, "INI file value error. (Code 4)", "INIファイルの値が異常です。(Code 4)"},
        CodeCase{5, "INI file value error. (Code 5)", "INIファイルの値が異常です。(Code 5)"},
        CodeCase{6, "INI file value error. (Code 6)", "INIファイルの値が異常です。(Code 6)"},
        CodeCase{7, "INI file value error. (Code 7)", "INIファイルの値が異常です。(Code 7)"},
        CodeCase{8, "INI file value error. (Code 8)", "INIファイルの値が異常です。(Code 8)"},
        CodeCase{9, "INI file value error. (Code 9)", "INIファイルの値が異常です。(Code 9)"},
        // The secondary image's codes read as value errors, not as firmware-file errors.
        CodeCase{20, "INI file value error. (Code 20)", "INIファイルの値が異常です。(Code 20)"},
        CodeCase{21, "INI file value error. (Code 21)", "INIファイルの値が異常です。(Code 21)"},
        CodeCase{22, "INI file value error. (Code 22)", "INIファイルの値が異常です。(Code 22)"},
        CodeCase{255, "INI file value error. (Code 255)",
                 "INIファイルの値が異常です。(Code 255)"}));

// ---- Later early ends ---------------------------------------------------------------------

struct EarlyEndCase {
    const char* name;
    // True runs the 9x family, which always uses ASPI. False runs NT major 10, which uses
    // pass-through here because the option is left at 0.
    bool aspi;  // ASPI transport (9x family) or pass-through
    int aspiOpenResult;
    uint32_t adapterCount;
    uint32_t driveCount;
    Calls calls;
    const char* english;
    const char* japanese;
};

class EarlyEnd : public StartupTest, public ::testing::WithParamInterface<EarlyEndCase> {};

// Each case ends after a stage of the transport or drive discovery returns nothing usable. The run
// returns 1 and shows one Stop box, and the stages after that point are not called.
TEST_P(EarlyEnd, ShowsOneMessageAndKeepsWhatItHolds) {
    const EarlyEndCase& c = GetParam();
    for (const uint32_t lcid : {1033u, 1041u}) {
        SCOPED_TRACE(lcid);
        RecordingStages freshStages;
        // Releasing first drops an image left from the previous round before allocating a fresh
        // 64-byte one. The check below can then see that this round's buffer survived the early
        // end.
        freshStages.onLoad = [] {
            ReleaseMainImage();
            Config.Image = AllocateImageBuffer(64);
        };
        freshStages.aspiOpenResult = c.aspiOpenResult;
        freshStages.adapterCount = c.adapterCount;
        freshStages.driveCount = c.driveCount;
        stages = freshStages;
        platform::substitute::RecordingMessageBoxes boxes;
        const platform::ScopedService scoped(&platform::Services::Messages, &boxes);
        system.Lcid = lcid;
        system.Version = c.aspi ? platform::OsVersion{platform::kPlatformWin32Windows, 4}
                                : platform::OsVersion{platform::kPlatformWin32Nt, 10};

        EXPECT_EQ(RunStartup(), 1);

        EXPECT_EQ(stages.calls, c.calls);
        ASSERT_EQ(boxes.Boxes().size(), 1u);
        EXPECT_EQ(boxes.Boxes()[0].text, lcid == 1041 ? c.japanese : c.english);
        EXPECT_EQ(boxes.Boxes()[0].title, "Error - Upgrade Program");
        EXPECT_EQ(boxes.Boxes()[0].icon, platform::MessageIcon::Stop);
        // An end before the main dialog releases nothing: the process ends right after.
        EXPECT_NE(Config.Image, nullptr);
        // The next round's start-up clears Config; the buffer must not be lost with it.
        ReleaseMainImage();
    }
}

// An AspiOpen result of 0 stops right after AspiOpen with the load-failure text. An adapter count
// of 0 stops after AspiAdapterCount, and a drive count of 0 stops after DiscoverDrives. The last
// argument names each instance after its case.
INSTANTIATE_TEST_SUITE_P(Stages, EarlyEnd,
                         ::testing::Values(EarlyEndCase{"AspiLoadFailed", true, 0, 2, 1,
                                                        kUpToAspiOpen, "WNASPI32.DLL load failed.",
                                                        "WNASPI32.DLLのロードに失敗しました。"},
                                           EarlyEndCase{"AspiNotFound",
                                                        true,
                                                        1,
                                                        0,
                                                        1,
                                                        {"LoadConfiguration", "AspiOpen",
                                                         "AspiAdapterCount"},
                                                        "ASPI32 not found.",
                                                        "ASPI32が見つかりません。"},
                                           EarlyEndCase{"NoDriveOnAspi",
                                                        true,
                                                        1,
                                                        2,
                                                        0,
                                                        {"LoadConfiguration", "AspiOpen",
                                                         "AspiAdapterCount", "DiscoverDrives"},
                                                        "No drive found.",
                                                        "ドライブが見つかりません。"},
                                           EarlyEndCase{"NoDriveOnPassThrough",
                                                        false,
                                                        1,
                                                        2,
                                                        0,
                                                        {"LoadConfiguration", "DiscoverDrives"},
                                                        "No drive found.",
                                                        "ドライブが見つかりません。"}),
                         [](const auto& param) { return std::string(param.param.name); });

// ---- Transport choice ---------------------------------------------------------------------

struct TransportCase {
    // platformId and major form the reported OS version, and noPassThrough is the option as the
    // loaded configuration sets it. osKind and usePassThrough are the expected results.
    uint32_t platformId;
    uint32_t major;
    uint8_t noPassThrough;
    uint8_t osKind;
    uint8_t usePassThrough;
};

class TransportChoice : public StartupTest, public ::testing::WithParamInterface<TransportCase> {};

// The OS family decides OsKind. Together with the option, it decides whether drives are reached by
// pass-through or through ASPI, and the recorded stage list differs accordingly.
TEST_P(TransportChoice, FollowsTheOsFamilyAndTheOption) {
    const TransportCase& c = GetParam();
    system.Version = {c.platformId, c.major};
    const uint8_t noPassThrough = c.noPassThrough;
    // The option is captured by value and written when RunStartup calls the load stage, as if it
    // had been read from the configuration file.
    stages.onLoad = [noPassThrough] {
        Config.NoPassThrough = noPassThrough;
        Config.Image = AllocateImageBuffer(64);
    };
    // A successful run through the main dialog returns 0.
    EXPECT_EQ(RunStartup(), 0);

    EXPECT_EQ(stages.configAtLoad.OsKind, c.osKind);
    EXPECT_EQ(UsePassThrough, c.usePassThrough);
    const Calls aspiPath{"LoadConfiguration", "AspiOpen",      "AspiAdapterCount",
                         "DiscoverDrives",    "RunMainDialog", "AspiClose"};
    const Calls passThroughPath{"LoadConfiguration", "DiscoverDrives", "RunMainDialog"};
    // The ASPI path opens the manager, counts adapters, and closes it after the main dialog. The
    // pass-through path skips all three.
    EXPECT_EQ(stages.calls, c.usePassThrough ? passThroughPath : aspiPath);
    EXPECT_TRUE(messages.Boxes().empty());
}

// A platform id of 0 is treated like the 9x family: OsKind 0 and ASPI. NT majors 3 and 4 give
// OsKind 1; majors 5 and 10 give 2. On NT, pass-through is used unless the option is exactly 1, so
// the value 2 still selects it.
INSTANTIATE_TEST_SUITE_P(Families, TransportChoice,
                         ::testing::Values(
                             // The 9x family always uses ASPI, whatever the option says.
                             TransportCase{platform::kPlatformWin32Windows, 4, 0, 0, 0},
                             TransportCase{platform::kPlatformWin32Windows, 4, 1, 0, 0},
                             TransportCase{0, 10, 0, 0, 0},
                             TransportCase{platform::kPlatformWin32Nt, 3, 0, 1, 1},
                             TransportCase{platform::kPlatformWin32Nt, 4, 0, 1, 1},
                             TransportCase{platform::kPlatformWin32Nt, 4, 1, 1, 0},
                             TransportCase{platform::kPlatformWin32Nt, 5, 0, 2, 1},
                             TransportCase{platform::kPlatformWin32Nt, 10, 0, 2, 1},
                             TransportCase{platform::kPlatformWin32Nt, 10, 1, 2, 0},
                             // Only exactly 1 turns the pass-through interface off.
                             TransportCase{platform::kPlatformWin32Nt, 10, 2, 2, 1}),
                         [](const auto& param) {
                             // Test names may hold only letters, digits and underscores, so each
                             // instance is named from its three numbers, for example
                             // Platform2Major10NoPassThrough1.
                             return "Platform" + std::to_string(param.param.platformId) + "Major" +
                                    std::to_string(param.param.major) + "NoPassThrough" +
                                    std::to_string(param.param.noPassThrough);
                         });

// ---- Notice dialog ------------------------------------------------------------------------

TEST_F(StartupTest, NoticeDialogIsShownOnlyWhenTheConfigurationNamesADriveClass) {
    // CautionKind 0 skips the notice, and each value from 1 to 4 shows it. In both cases the
    // dialog sits between the load and AspiOpen.
    for (const uint8_t caution : std::vector<uint8_t>{0, 1, 2, 3, 4}) {
        SCOPED_TRACE(static_cast<int>(caution));
        RecordingStages freshStages;
        freshStages.onLoad = [caution] {
            ReleaseMainImage();
            Config.CautionKind = caution;
            Config.Image = AllocateImageBuffer(64);
        };
        stages = freshStages;
        // The 9x family is used so that the full ASPI stage list follows the notice.
        system.Version = {platform::kPlatformWin32Windows, 4};
        RunStartup();
        Calls expected{"LoadConfiguration"};
        if (caution != 0) expected.push_back("RunNoticeDialog");
        for (const char* call :
             {"AspiOpen", "AspiAdapterCount", "DiscoverDrives", "RunMainDialog", "AspiClose"})
            expected.push_back(call);
        EXPECT_EQ(stages.calls, expected);
    }
}

// Cancel, 0 and No all end the run straight after the notice. AspiOpen is never reached, no box is
// shown, and the return value is 0.
TEST_F(StartupTest, AnythingButOkInTheNoticeDialogEndsSilentlyBeforeAspi) {
    for (const int answer : {platform::kIdCancel, 0, platform::kIdNo}) {
        SCOPED_TRACE(answer);
        RecordingStages freshStages;
        freshStages.onLoad = [] { Config.CautionKind = 2; };
        freshStages.noticeResult = answer;
        stages = freshStages;
        system.Version = {platform::kPlatformWin32Windows, 4};
        // Declining the notice is the user's choice, not a failure.
        EXPECT_EQ(RunStartup(), 0);
        EXPECT_EQ(stages.calls, (Calls{"LoadConfiguration", "RunNoticeDialog"}));
    }
    EXPECT_TRUE(messages.Boxes().empty());
}

// ---- Clean-up after the main dialog -------------------------------------------------------

struct CleanUpCase {
    const char* name;
    bool aspi;
    // The main dialog's result, and the NoDeleteFile value the load stage writes into the
    // configuration.
    int mainResult;
    uint8_t noDeleteFile;
    Calls afterMain;
};

class CleanUp : public StartupTest, public ::testing::WithParamInterface<CleanUpCase> {};

// Only a main-dialog result of OK with NoDeleteFile equal to 1 restarts the computer. ASPI runs
// always close the manager after the dialog, and pass-through runs have nothing to close.
TEST_P(CleanUp, ReleasesAndRestartsOnlyWhenAsked) {
    const CleanUpCase& c = GetParam();
    system.Version = c.aspi ? platform::OsVersion{platform::kPlatformWin32Windows, 4}
                            : platform::OsVersion{platform::kPlatformWin32Nt, 10};
    const uint8_t noDeleteFile = c.noDeleteFile;
    // Both images are allocated at load, so the test can check that the main image is released
    // after the dialog while the secondary one stays held.
    stages.onLoad = [noDeleteFile] {
        Config.NoDeleteFile = noDeleteFile;
        Config.Image = AllocateImageBuffer(64);
        Config.EpsImage = AllocateImageBuffer(16);
    };
    stages.driveCount = 3;
    stages.mainResult = c.mainResult;
    RunStartup();

    // Only the calls after RunMainDialog are compared. The stages before it follow the transport
    // path already checked above.
    const auto main = std::find(stages.calls.begin(), stages.calls.end(), "RunMainDialog");
    ASSERT_NE(main, stages.calls.end());
    EXPECT_EQ(Calls(main + 1, stages.calls.end()), c.afterMain);
    EXPECT_EQ(stages.driveCountAtMain, 3);
    EXPECT_EQ(Config.Image, nullptr) << "the main image is released after the main dialog";
    EXPECT_NE(Config.EpsImage, nullptr) << "the secondary image is left to the process end";
    // The main image is already released by the time the restart stage is called.
    EXPECT_FALSE(stages.imageHeldAtRestart);
    EXPECT_TRUE(messages.Boxes().empty());
    EXPECT_TRUE(events.WaitTimeouts().empty()) << "only the restart copy sleeps";
}

// The case name becomes the instance's name. A main result of 0 is treated like Exit.
INSTANTIATE_TEST_SUITE_P(
    Results, CleanUp,
    ::testing::Values(
        CleanUpCase{
            "AspiOkNoDeleteFile", true, platform::kIdOk, 1, {"AspiClose", "RestartComputer"}},
        CleanUpCase{"PassThroughOkNoDeleteFile", false, platform::kIdOk, 1, {"RestartComputer"}},
        // With the temporary copy in use, the copy reboots; this process only ends.
        CleanUpCase{"AspiOkWithCopy", true, platform::kIdOk, 0, {"AspiClose"}},
        CleanUpCase{"PassThroughOkWithCopy", false, platform::kIdOk, 0, {}},
        // EXIT never reboots.
        CleanUpCase{"AspiExit", true, platform::kIdCancel, 1, {"AspiClose"}},
        CleanUpCase{"PassThroughExit", false, platform::kIdCancel, 1, {}},
        CleanUpCase{"PassThroughOtherResult", false, 0, 1, {}}),
    [](const auto& param) { return std::string(param.param.name); });

// With no image allocated at load, the clean-up still finishes, and the restart is still the last
// call.
TEST_F(StartupTest, CleanUpCopesWithNoImageHeld) {
    stages.onLoad = [] { Config.NoDeleteFile = 1; };
    stages.mainResult = platform::kIdOk;
    RunStartup();
    EXPECT_EQ(stages.calls.back(), "RestartComputer");
    EXPECT_EQ(Config.Image, nullptr);
}

}  // namespace
