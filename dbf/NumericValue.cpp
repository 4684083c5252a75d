#include "dbf/NumericValue.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cstdint>
#include <cstring>

#include "platform/Platform.h"
#include "io/FastPaths.h"
#include "tables/MyStrings.h"

namespace velkorin {
namespace {

constexpr char kMinus = '-';
constexpr char32_t kNoBreakSpace = 0x00A0;
constexpr int kRoundUpFrom = 5;  // half away from zero: the first dropped digit decides
// An exponent is kept within this bound: far beyond the digits any line can hold, so the result
// is the one of the exact exponent, and the place arithmetic cannot overflow.
constexpr int64_t kExponentBound = int64_t{1} << 50;
// A size number is read up to this value; anything larger is out of range anyway.
constexpr int kSizeNumberCap = 1000;
constexpr char kSizeSeparators[] = ",.";
// The Format cells of N fields, each naming its decimal separator by example.
constexpr std::string_view kPointFormat = "1,234.56";
constexpr std::string_view kCommaFormat = "1.234,56";

// The significant digits that can matter: a number whose first one lies above 10^19 (the 20th
// integer digit) is too wide for any field, and below it the rounding digit after the 15th
// decimal is the last one looked at.
constexpr int kTopPlace = dbf::kMaxNumericWidth - 1;
constexpr int kMaxSignificant = kTopPlace + dbf::kMaxNumericDecimals + 2;

// What each OEM byte is to a number.
enum CharClass : uint8_t { kOther, kDigit, kComma, kPoint, kGroupBlank, kExponentMark, kSign };

const std::array<uint8_t, 256>& Classes() {
  static const std::array<uint8_t, 256> table = [] {
    std::array<uint8_t, 256> t{};
    for (char c = '0'; c <= '9'; ++c) t[static_cast<unsigned char>(c)] = kDigit;
    t[','] = kComma;
    t['.'] = kPoint;
    t[' '] = kGroupBlank;
    t['e'] = t['E'] = kExponentMark;
    t['+'] = t['-'] = kSign;
    // The code page's no-break space groups digits as the blank does.
    const platform::CodePageTables& cp = platform::CodePages();
    for (size_t b = 0; b < t.size(); ++b) {
      if (cp.OemUnicode[b] == kNoBreakSpace) t[b] = kGroupBlank;
    }
    return t;
  }();
  return table;
}

// Where the separators of one kind stand in the mantissa.
struct SeparatorUse {
  size_t count = 0;
  size_t lastAt = 0;
  int64_t digitsBefore = 0;   // digits before the last one
  bool betweenDigits = true;  // each has a digit on both sides
};

// A value taken apart: its significant digits and where they stand.
struct NumberText {
  bool negative = false;
  uint8_t significant[kMaxSignificant];  // from the first digit that is not 0
  int count = 0;                         // significant digits held; 0 for the number zero
  int64_t firstPlace = 0;                // significant[0] stands for that digit times 10^firstPlace
};

// The separator rule, in two parts. The kinds: the decimal separator is the last of two kinds,
// or the one kind that appears once; a kind that appears more often groups digits. A Format
// fixes the decimal kind instead, and the other kind groups. False when the decimal kind
// appears more than once; else decimal (or nullptr for a whole number) and group (or nullptr)
// are set.
inline bool ChooseSeparators(const SeparatorUse& commas, const SeparatorUse& points,
                             TDecimalSeparator separator, const SeparatorUse*& decimal,
                             const SeparatorUse*& group) {
  decimal = nullptr;
  group = nullptr;
  if (separator != TDecimalSeparator::Either) [[unlikely]] {
    const bool point = separator == TDecimalSeparator::Point;
    const SeparatorUse& decimalKind = point ? points : commas;
    const SeparatorUse& groupKind = point ? commas : points;
    if (decimalKind.count > 0) decimal = &decimalKind;
    if (groupKind.count > 0) group = &groupKind;
    return decimalKind.count <= 1;
  }
  if (commas.count > 0 && points.count > 0) {
    decimal = commas.lastAt > points.lastAt ? &commas : &points;
    group = decimal == &commas ? &points : &commas;
    return decimal->count == 1;
  }
  if (commas.count == 1 || points.count == 1) {
    decimal = commas.count == 1 ? &commas : &points;
  } else if (commas.count > 0 || points.count > 0) {
    group = commas.count > 0 ? &commas : &points;
  }
  return true;
}

// The places: group separators (the group kind and blanks) stand between two digits of the
// integer part.
bool GroupsStandRight(const SeparatorUse* group, const SeparatorUse& blanks,
                      const SeparatorUse* decimal) {
  for (const SeparatorUse* use : {group, &blanks}) {
    if (use == nullptr || use->count == 0) continue;
    if (!use->betweenDigits || (decimal != nullptr && use->lastAt > decimal->lastAt)) return false;
  }
  return true;
}

// Takes a trimmed text apart into sign, digits and exponent and checks where its separators
// stand; false when it is no number. One pass over the digits, which the record loop meets on
// every line.
bool TakeApart(std::string_view text, TDecimalSeparator separator, NumberText& number) {
  const std::array<uint8_t, 256>& classes = Classes();
  auto classOf = [&classes](char c) { return classes[static_cast<unsigned char>(c)]; };
  const size_t size = text.size();
  size_t at = 0;
  if (at < size && classOf(text[at]) == kSign) {
    number.negative = text[at] == kMinus;
    ++at;
  }

  // The mantissa: runs of digits parted by separators; each kind's count and places.
  int64_t digits = 0;
  int64_t leadingZeros = 0;
  int count = 0;  // kept apart from number.count, which every digit stored might alias
  SeparatorUse commas, points, blanks;
  while (at < size) {
    const size_t runAt = at;
    for (; at < size && IsDigit(text[at]); ++at) {
      const uint8_t digit = static_cast<uint8_t>(text[at] - '0');
      if (count == 0 && digit == 0) {
        ++leadingZeros;
      } else if (count < kMaxSignificant) {
        number.significant[count++] = digit;
      }
    }
    digits += static_cast<int64_t>(at - runAt);
    if (at == size) break;
    const uint8_t cls = classOf(text[at]);
    SeparatorUse* use = cls == kComma        ? &commas
                        : cls == kPoint      ? &points
                        : cls == kGroupBlank ? &blanks
                                             : nullptr;
    if (use == nullptr) break;
    ++use->count;
    use->lastAt = at;
    use->digitsBefore = digits;
    use->betweenDigits =
        use->betweenDigits && at > runAt && at + 1 < size && IsDigit(text[at + 1]);
    ++at;
  }
  if (digits == 0) return false;
  number.count = count;

  int64_t exponent = 0;
  if (at < size) {
    if (classOf(text[at]) != kExponentMark) return false;
    ++at;
    bool negativeExponent = false;
    if (at < size && classOf(text[at]) == kSign) {
      negativeExponent = text[at] == kMinus;
      ++at;
    }
    if (at == size) return false;
    for (; at < size; ++at) {
      if (!IsDigit(text[at])) return false;
      exponent = std::min(exponent * 10 + (text[at] - '0'), kExponentBound);
    }
    if (negativeExponent) exponent = -exponent;
  }

  const SeparatorUse* decimal;
  const SeparatorUse* group;
  if (!ChooseSeparators(commas, points, separator, decimal, group) ||
      !GroupsStandRight(group, blanks, decimal))
    return false;
  const int64_t integerDigits = decimal != nullptr ? decimal->digitsBefore : digits;
  number.firstPlace = integerDigits - 1 - leadingZeros + exponent;
  return true;
}

// Reads one number of a size cell: digits only, blanks around them allowed.
bool ReadSizeNumber(std::string_view text, int& value) {
  text = TrimView(text);
  if (text.empty()) return false;
  value = 0;
  for (char c : text) {
    if (!IsDigit(c)) return false;
    value = std::min(value * 10 + (c - '0'), kSizeNumberCap);
  }
  return true;
}

// The parts of an amount as most exports write it: digits, blanks between digits, at most one
// comma or point after them, no sign or exponent. Only the shape is recognised here: whether the
// comma or point is the decimal separator is the separator rule's to say (ChooseSeparators), and
// blanks between the digits of the integer part are groups by that rule. False for anything
// else, and for texts longer than kMaxPlainText.
constexpr size_t kMaxPlainText = 40;  // longer texts take the general way
struct PlainNumber {
  char integer[kMaxPlainText];  // the integer part's digits, groups taken out
  size_t integerDigits = 0;
  const char* fraction = nullptr;  // the fraction's digits, inside the text
  size_t fractionDigits = 0;
};
bool ReadPlainNumber(std::string_view text, TDecimalSeparator separator, PlainNumber& number) {
  const size_t size = text.size();
  if (size == 0 || size > kMaxPlainText) return false;
  // In a local, not the struct's field: the digits written might alias it as far as the compiler
  // knows, and each digit would wait for the count to be stored and loaded again.
  size_t integerDigits = 0;
  size_t i = 0;
  size_t runAt;
  // The integer part: runs of digits, a blank only between two digits.
  for (;;) {
    runAt = i;
    while (i < size && IsDigit(text[i])) number.integer[integerDigits++] = text[i++];
    if (i == size || text[i] != ' ') break;
    if (i == runAt || i + 1 == size || !IsDigit(text[i + 1])) return false;
    ++i;
  }
  // The fraction: digits after one comma or point, if the rule reads it as the decimal one.
  number.fraction = text.data() + i;
  if (i < size && (text[i] == ',' || text[i] == '.')) {
    SeparatorUse mark;
    mark.count = 1;
    mark.lastAt = i;
    mark.digitsBefore = static_cast<int64_t>(integerDigits);
    mark.betweenDigits = i > runAt && i + 1 < size && IsDigit(text[i + 1]);
    const SeparatorUse none;
    const bool comma = text[i] == ',';
    const SeparatorUse* decimal;
    const SeparatorUse* group;
    if (!ChooseSeparators(comma ? mark : none, comma ? none : mark, separator, decimal, group) ||
        decimal != &mark)
      return false;
    number.fraction = text.data() + ++i;
    while (i < size && IsDigit(text[i])) ++i;
    number.fractionDigits = static_cast<size_t>(text.data() + i - number.fraction);
  }
  number.integerDigits = integerDigits;
  return i == size && integerDigits + number.fractionDigits > 0;
}

// A plain amount (ReadPlainNumber) with no more decimals than the field has: such amounts need
// no rounding, so their digits are copied as they stand (leading zeros dropped), to the same
// bytes the general way gives. False, with nothing written, for anything else.
bool PutPlainNumber(char* out, size_t fieldWidth, int decimals, std::string_view text,
                    TDecimalSeparator separator) {
  PlainNumber number;
  const auto fractionRoom = static_cast<size_t>(decimals);
  if (!ReadPlainNumber(text, separator, number) || number.fractionDigits > fractionRoom)
    return false;
  size_t integerDigits = number.integerDigits;
  size_t zeros = 0;  // leading zeros are dropped
  while (zeros < integerDigits && number.integer[zeros] == '0') ++zeros;
  integerDigits -= zeros;
  const size_t shown = std::max<size_t>(integerDigits, 1);  // no integer digit is written as 0
  const size_t length = shown + (decimals > 0 ? 1 + fractionRoom : 0);
  if (length > fieldWidth) return false;
  char* at = out;
  for (char* const start = out + (fieldWidth - length); at < start;) *at++ = dbf::kNumericEmptyFill;
  if (integerDigits == 0) *at++ = '0';
  CopyShort(at, number.integer + zeros, integerDigits);
  at += integerDigits;
  if (decimals > 0) {
    *at++ = dbf::kNumericPoint;
    CopyShort(at, number.fraction, number.fractionDigits);
    for (size_t k = number.fractionDigits; k < fractionRoom; ++k) at[k] = '0';  // not given
  }
  return true;
}

// The shape of a plain amount (ReadPlainNumber, either separator) as the general reading gives
// it: the integer digits without leading zeros ("0" for none) and the decimals without trailing
// zeros. Nothing for any other text, for a text that may hold as many significant digits as the
// general reading keeps, and for a shape no field holds.
std::optional<TNumberShape> PlainNumberShape(std::string_view text) {
  PlainNumber number;
  if (text.size() >= static_cast<size_t>(kMaxSignificant) ||
      !ReadPlainNumber(text, TDecimalSeparator::Either, number))
    return std::nullopt;
  size_t zeros = 0;
  while (zeros < number.integerDigits && number.integer[zeros] == '0') ++zeros;
  size_t decimals = number.fractionDigits;
  while (decimals > 0 && number.fraction[decimals - 1] == '0') --decimals;
  const size_t integerBytes = std::max<size_t>(number.integerDigits - zeros, 1);
  if (decimals > static_cast<size_t>(dbf::kMaxNumericDecimals) ||
      integerBytes + (decimals > 0 ? decimals + 1 : 0) > static_cast<size_t>(dbf::kMaxNumericWidth))
    return std::nullopt;
  return TNumberShape{static_cast<int>(integerBytes), static_cast<int>(decimals)};
}

// A number as a field of a size holds it: its digits rounded to the decimals, and the bytes
// they take.
struct RoundedNumber {
  NumberText number;     // rounded; significant digits beyond kept are dropped
  int64_t kept = 0;      // significant digits written
  int64_t topPlace = 0;  // the place of the first digit written (0 for a number below 1)
  bool minus = false;    // a number rounded to zero has no sign
  size_t length = 0;     // bytes written, right-aligned; 0 for no number and the empty value
};

// What the trimmed text comes to in a field of width and decimals: Stored with rounded set
// (length 0 for the empty text), NotANumber, or TooWide. The general way, for every text.
TNumberOutcome Round(std::string_view text, int width, int decimals, TDecimalSeparator separator,
                     RoundedNumber& rounded) {
  NumberText& number = rounded.number;
  if (text.empty()) return TNumberOutcome::Stored;
  if (!TakeApart(text, separator, number)) return TNumberOutcome::NotANumber;

  // Rounding: the digits above the rounding place are kept; the first one below decides.
  const int64_t roundingPlace = -(decimals + 1);
  bool tooWide = number.count > 0 && number.firstPlace > kTopPlace;
  int64_t kept = 0;
  if (number.count > 0 && !tooWide) {
    const int64_t roundingAt = number.firstPlace - roundingPlace;  // index of the rounding digit
    kept = std::clamp<int64_t>(roundingAt, 0, number.count);
    if (roundingAt >= 0 && roundingAt < number.count &&
        number.significant[roundingAt] >= kRoundUpFrom) {
      int64_t i = roundingAt - 1;
      for (; i >= 0 && number.significant[i] == 9; --i) number.significant[i] = 0;
      if (i >= 0) {
        ++number.significant[i];
      } else {
        // All kept digits were 9 (or none was kept): one unit more at the place above.
        number.significant[0] = 1;
        kept = 1;
        ++number.firstPlace;
        tooWide = number.firstPlace > kTopPlace;
      }
    }
  }
  if (tooWide) return TNumberOutcome::TooWide;
  const bool nonZero = kept > 0;  // the first significant digit is never 0
  rounded.kept = kept;
  rounded.topPlace = nonZero ? std::max<int64_t>(number.firstPlace, 0) : 0;
  rounded.minus = number.negative && nonZero;
  rounded.length = (rounded.minus ? 1 : 0) + static_cast<size_t>(rounded.topPlace + 1) +
                   (decimals > 0 ? 1 + static_cast<size_t>(decimals) : 0);
  if (rounded.length > static_cast<size_t>(width)) return TNumberOutcome::TooWide;
  return TNumberOutcome::Stored;
}

// The general way of PutNumber for a trimmed text. Kept out of line: the record path meets
// mostly plain amounts, and their path stays small without it.
[[gnu::noinline]] TNumberOutcome PutAnyNumber(char* out, int width, int decimals,
                                              std::string_view text,
                                              TDecimalSeparator separator) {
  const size_t fieldWidth = static_cast<size_t>(width);
  RoundedNumber rounded;
  const TNumberOutcome outcome = Round(text, width, decimals, separator, rounded);
  if (outcome == TNumberOutcome::TooWide) {
    std::memset(out, dbf::kNumericOverflowFill, fieldWidth);
    return outcome;
  }
  const size_t length = rounded.length;  // 0: no number, or the empty value
  std::memset(out, dbf::kNumericEmptyFill, fieldWidth - length);
  if (length == 0) return outcome;
  const NumberText& number = rounded.number;
  const int64_t kept = rounded.kept;
  auto digitAt = [&number, kept](int64_t place) {
    const int64_t index = number.firstPlace - place;
    return index >= 0 && index < kept ? number.significant[index] : uint8_t{0};
  };
  char* at = out + (fieldWidth - length);
  if (rounded.minus) *at++ = dbf::kNumericMinus;
  for (int64_t p = rounded.topPlace; p >= 0; --p) *at++ = static_cast<char>('0' + digitAt(p));
  if (decimals > 0) {
    *at++ = dbf::kNumericPoint;
    for (int64_t p = -1; p >= -decimals; --p) *at++ = static_cast<char>('0' + digitAt(p));
  }
  return TNumberOutcome::Stored;
}

}  // namespace

bool IsValidNumericSize(int width, int decimals) {
  return width >= dbf::kMinNumericWidth && width <= dbf::kMaxNumericWidth && decimals >= 0 &&
         decimals <= dbf::kMaxNumericDecimals &&
         (decimals == 0 || decimals <= width - dbf::kNumericIntegerReserve);
}

bool ParseNumericSize(std::string_view cell, int& width, int& decimals) {
  const size_t separator = cell.find_first_of(kSizeSeparators);
  int w = 0;
  int d = 0;
  if (!ReadSizeNumber(cell.substr(0, separator), w)) return false;
  if (separator != std::string_view::npos && !ReadSizeNumber(cell.substr(separator + 1), d))
    return false;
  if (!IsValidNumericSize(w, d)) return false;
  width = w;
  decimals = d;
  return true;
}

std::optional<TDecimalSeparator> ParseNumberFormat(std::string_view pattern) {
  if (pattern == kPointFormat) return TDecimalSeparator::Point;
  if (pattern == kCommaFormat) return TDecimalSeparator::Comma;
  return std::nullopt;
}


std::optional<TNumberShape> ReadNumberShape(std::string_view value) {
  const std::string_view text = TrimView(value);
  if (FastPathsOn()) {
    if (const std::optional<TNumberShape> shape = PlainNumberShape(text)) return shape;
  }
  NumberText number;
  if (text.empty() || !TakeApart(text, TDecimalSeparator::Either, number)) return std::nullopt;
  // Every digit held may matter: a text with more significant digits than held has lost some.
  if (number.count == kMaxSignificant) return std::nullopt;
  int last = number.count;
  while (last > 0 && number.significant[last - 1] == 0) --last;
  if (last == 0) return TNumberShape{1, 0};  // zero, written "0" whatever its sign
  if (number.firstPlace > kTopPlace) return std::nullopt;
  const int64_t lowestPlace = number.firstPlace - (last - 1);
  if (lowestPlace < -dbf::kMaxNumericDecimals) return std::nullopt;
  const int64_t integerBytes = (number.negative ? 1 : 0) + std::max<int64_t>(number.firstPlace, 0) + 1;
  const int64_t decimals = std::max<int64_t>(-lowestPlace, 0);
  if (integerBytes + (decimals > 0 ? decimals + 1 : 0) > dbf::kMaxNumericWidth) return std::nullopt;
  return TNumberShape{static_cast<int>(integerBytes), static_cast<int>(decimals)};
}

TNumberOutcome ReadNumber(std::string_view value, int width, int decimals,
                          TDecimalSeparator separator) {
  assert(IsValidNumericSize(width, decimals));
  RoundedNumber rounded;
  return Round(TrimView(value), width, decimals, separator, rounded);
}

TNumberOutcome PutNumber(char* out, int width, int decimals, std::string_view value,
                         TDecimalSeparator separator) {
  assert(IsValidNumericSize(width, decimals));
  const std::string_view text = TrimView(value);
  if (FastPathsOn() && PutPlainNumber(out, static_cast<size_t>(width), decimals, text, separator))
    return TNumberOutcome::Stored;
  return PutAnyNumber(out, width, decimals, text, separator);
}

}  // namespace velkorin
