// Texts every part of the program shows the same way: the one shape of a text in both
// languages, and the titles of the message boxes (English in both languages).
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "config/program_values.h"

struct BilingualText {
    const char* English;
    const char* Japanese;

    constexpr const char* In(bool japanese) const { return japanese ? Japanese : English; }
    // In the language of the run (Lcid).
    const char* Shown() const { return In(UseJapanese()); }
};

// A part of a text known only at run time, written {Name} in the text's pattern.
struct TextField {
    std::string_view Name;
    std::string_view Value;
};

// The pattern with each {name} of `fields` replaced by its value. One pass: a value (a
// drive's node, a package's vendor) is never searched for names itself, and a brace that
// starts no field's name stays as it is.
std::string FillIn(std::string_view pattern, std::initializer_list<TextField> fields);

inline constexpr char kErrorBoxTitle[] = "Error - Upgrade Program";
inline constexpr char kInformationBoxTitle[] = "Information - Upgrade Program";
