/*
 * Turns start-up failures into the texts shown when start-up ends early, in English or Japanese as
 * BilingualText::In chooses from the flag. A LoadConfiguration code picks one of four texts, and
 * its %d is filled with the code itself. Each StartupFailure picks a fixed text with nothing to
 * fill in.
 */
#include "app/startup_messages.h"

#include <cstdio>

#include "config/program_texts.h"

namespace {

// Each holds one %d for the code.
constexpr BilingualText kIniNotFound{"INI file not found. (Code %d)",
                                     "INIファイルが見つかりません。(Code %d)"};
constexpr BilingualText kFirmwareNotFound{"Firmware file not found. (Code %d)",
                                          "ファームウェアファイルが見つかりません。(Code %d)"};
constexpr BilingualText kFirmwareReadFailure{"Firmware file reading failure. (Code %d)",
                                             "ファームウェアの読み込みに失敗しました。(Code %d)"};
constexpr BilingualText kIniValueError{"INI file value error. (Code %d)",
                                       "INIファイルの値が異常です。(Code %d)"};

constexpr BilingualText kAspiLoadFailed{"WNASPI32.DLL load failed.",
                                        "WNASPI32.DLLのロードに失敗しました。"};
constexpr BilingualText kAspiNotFound{"ASPI32 not found.", "ASPI32が見つかりません。"};
constexpr BilingualText kNoDriveFound{"No drive found.", "ドライブが見つかりません。"};

// Codes 11 and 12 share one text, so code 12 gives "Firmware file reading failure. (Code 12)" in
// English.
const BilingualText& ForConfigurationCode(uint8_t code) {
    switch (code) {
    case 1: return kIniNotFound;
    case 10: return kFirmwareNotFound;
    case 11:
    case 12: return kFirmwareReadFailure;
    default:
        // Every other code, the secondary image's 20 to 22 included, is a value error.
        return kIniValueError;
    }
}

}  // namespace

std::string ConfigurationFailureText(uint8_t code, bool japanese) {
    // snprintf cuts a text longer than 127 bytes at the buffer's end rather than writing past it.
    char text[128];
    std::snprintf(text, sizeof text, ForConfigurationCode(code).In(japanese),
                  static_cast<int>(code));
    return text;
}

std::string StartupFailureText(StartupFailure failure, bool japanese) {
    // Starts at the no-drive text, so the pointer is set even for a value outside the three
    // enumerators.
    const BilingualText* texts = &kNoDriveFound;
    switch (failure) {
    case StartupFailure::AspiLoadFailed: texts = &kAspiLoadFailed; break;
    case StartupFailure::AspiNotFound: texts = &kAspiNotFound; break;
    case StartupFailure::NoDriveFound: texts = &kNoDriveFound; break;
    }
    return texts->In(japanese);
}
