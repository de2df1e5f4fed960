// Texts every part of the program shows the same way: the one shape of a text in both
// languages, and the titles of the message boxes (English in both languages).
#pragma once

#include "config/program_values.h"

struct BilingualText {
    const char* English;
    const char* Japanese;

    constexpr const char* In(bool japanese) const { return japanese ? Japanese : English; }
    // In the language of the run (Lcid).
    const char* Shown() const { return In(UseJapanese()); }
};

inline constexpr char kErrorBoxTitle[] = "Error - Upgrade Program";
inline constexpr char kInformationBoxTitle[] = "Information - Upgrade Program";
