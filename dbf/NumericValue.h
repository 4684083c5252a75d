// Numbers of N fields: the size "W", "W.D" or "W,D", and values read from text and written
// right-aligned with exactly D decimals. The rounding works on the decimal digits themselves,
// so "2,675" with two decimals is 2.68, as the text says, not what a binary double holds.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace velkorin {

namespace dbf {
inline constexpr int kMinNumericWidth = 1;
inline constexpr int kMaxNumericWidth = 20;
inline constexpr int kMaxNumericDecimals = 15;
inline constexpr int kNumericIntegerReserve = 2;  // with decimals, W leaves room for "0."
inline constexpr char kNumericPoint = '.';        // the decimal point as written
inline constexpr char kNumericMinus = '-';
inline constexpr char kNumericEmptyFill = ' ';     // dBASE's empty number: all blanks
inline constexpr char kNumericOverflowFill = '*';  // dBASE's number that does not fit
}  // namespace dbf

// Whether W and D describe an N field: W 1 to 20, D 0 to 15, and D at most W - 2 when D > 0.
bool IsValidNumericSize(int width, int decimals);

// Reads an N field's size cell: "W", "W.D" or "W,D", blanks allowed around either number.
// False, with nothing set, for another form or a size IsValidNumericSize refuses.
bool ParseNumericSize(std::string_view cell, int& width, int& decimals);

// Which separator is the decimal one, as an N field's Format says.
enum class TDecimalSeparator : uint8_t {
  Either,  // no Format: the separator rule decides by the value
  Point,   // "1,234.56": the point; commas group digits
  Comma,   // "1.234,56": the comma; points group digits
};

// An N field's Format cell: "1,234.56" or "1.234,56"; nothing for any other text.
std::optional<TDecimalSeparator> ParseNumberFormat(std::string_view pattern);

enum class TNumberOutcome {
  Stored,      // a number, or the empty value as blanks
  NotANumber,  // blanks written
  TooWide,     // asterisks written: the rounded number needs more than W bytes
};

// What the OEM value (trimmed here too) comes to in an N field of that size, nothing written: an
// optional sign, digits with "," or "." as decimal or group separators (the decimal one is the
// last of two kinds, or the one kind that appears once), blanks and the OEM no-break space as
// group separators, an optional exponent; rounded half away from zero to the decimals. The empty
// value is Stored (as blanks). A separator other than Either fixes the decimal kind: the other
// kind then groups digits, and the decimal one may appear once at most.
// Precondition: IsValidNumericSize(width, decimals).
TNumberOutcome ReadNumber(std::string_view value, int width, int decimals,
                          TDecimalSeparator separator = TDecimalSeparator::Either);

// What a field must leave room for to hold a number exactly: the bytes before the point (the
// sign and the integer digits, "0" for a number below 1) and the decimals after it, trailing
// zeros not counted.
struct TNumberShape {
  int integerBytes;
  int decimals;
};

// The shape of the OEM value (trimmed here too) as ReadNumber reads it, nothing written; nothing
// for the empty value, for no number, and for a number no N field holds without rounding (more
// than dbf::kMaxNumericDecimals decimals or dbf::kMaxNumericWidth bytes).
std::optional<TNumberShape> ReadNumberShape(std::string_view value);

// Writes the value into the width bytes at out as ReadNumber reads it: the number right-aligned
// with exactly the decimals, blanks for the empty value and for no number, asterisks for one
// too wide. Answers ReadNumber's outcome.
// Precondition: IsValidNumericSize(width, decimals).
TNumberOutcome PutNumber(char* out, int width, int decimals, std::string_view value,
                         TDecimalSeparator separator = TDecimalSeparator::Either);

}  // namespace velkorin
