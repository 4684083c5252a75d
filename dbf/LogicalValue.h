// Values of L fields: the words for true and false in English and Russian, in any letter case.
#pragma once

#include <string_view>

namespace velkorin {

namespace dbf {
inline constexpr int kLogicalWidth = 1;
inline constexpr char kLogicalTrue = 'T';
inline constexpr char kLogicalFalse = 'F';
inline constexpr char kLogicalUnset = '?';  // dBASE's logical that holds neither
}  // namespace dbf

// Writes the one byte of an L field for the OEM value (trimmed here too) at out: "T" for T, TRUE,
// Y, YES, 1, Д, ДА; "F" for F, FALSE, N, NO, 0, Н, НЕТ; "?" for the empty value. The Cyrillic
// words count where the OEM code page has those letters. False, with "?" written, for any other
// value.
bool PutLogical(char* out, std::string_view value);

}  // namespace velkorin
