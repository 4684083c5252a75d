// Values of L fields: the words for true and false in English and Russian, in any letter case.
#pragma once

#include <optional>
#include <string_view>

namespace velkorin {

namespace dbf {
inline constexpr int kLogicalWidth = 1;
inline constexpr char kLogicalTrue = 'T';
inline constexpr char kLogicalFalse = 'F';
inline constexpr char kLogicalUnset = '?';  // dBASE's logical that holds neither
}  // namespace dbf

// What the OEM value (trimmed here too) means as a logical, nothing written: true for T, TRUE, Y,
// YES, 1, Д, ДА; false for F, FALSE, N, NO, 0, Н, НЕТ, in any letter case; nothing for the empty
// value and for any other. The Cyrillic words count where the OEM code page has those letters.
std::optional<bool> ReadLogical(std::string_view value);

// Writes the one byte of an L field for the value at out as ReadLogical reads it: "T", "F", or
// "?" for the empty value. False, with "?" written, for any other value.
bool PutLogical(char* out, std::string_view value);

}  // namespace velkorin
