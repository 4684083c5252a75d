// ParseDate, the code-page mapping, the casing and the number and logical readings through
// AppendRecord. The input is a byte that chooses the code-page pair (fuzz::kCodePagePairs), a
// byte that chooses the casing (bit 0 UPCASE, bit 1 LOWCASE), then one value. The value is given
// as it is to a date field, a character field, three numbers and a logical field of one record,
// and as the record loop prepares it (in the OEM code page, then cased) to a second character
// field; the record is then read back from the file and set against the writer's notes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "app/OemCasing.h"
#include "dbf/DateValue.h"
#include "dbf/MyDBFLite.h"
#include "fuzz/FuzzSupport.h"
#include "io/Errors.h"
#include "tables/CodePageText.h"
#include "tables/MyStrings.h"
#include "tables/TaggedList.h"

using namespace velkorin;
using fuzz::Check;

namespace {

constexpr size_t kTextWidth = 10;
constexpr size_t kControlBytes = 2;  // the pair, the casing
// Numbers: a wide and a narrow one with the same decimals, and a wide whole number.
constexpr size_t kAmountWidth = 20;
constexpr size_t kShortWidth = 7;
constexpr size_t kAmountDecimals = 4;
constexpr size_t kWholeWidth = 20;
constexpr size_t kFields = 7;
constexpr size_t kHeaderLength = 32 + kFields * 32 + 1;
constexpr size_t kRecordLength =
    1 + 8 + kTextWidth + kTextWidth + kAmountWidth + kShortWidth + kWholeWidth + 1;
enum FieldTag : int32_t { kDayTag, kTextTag, kPreparedTag, kAmountTag, kShortTag, kWholeTag, kFlagTag };

bool IsLeap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

bool IsCalendarDate(const platform::Date& d) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (d.Year < 1 || d.Year > 9999 || d.Month < 1 || d.Month > 12 || d.Day < 1) return false;
  return d.Day <= days[d.Month - 1] + (d.Month == 2 && IsLeap(d.Year) ? 1 : 0);
}

bool AllDigits(std::string_view text) {
  return text.find_first_not_of("0123456789") == std::string_view::npos;
}

// The eight characters a date value must come out as, when the text alone tells: the digits of
// a fully numeric date in one of the three forms, or nothing.
bool DigitsOfNumericDate(std::string_view text, std::string& digits) {
  if (text.size() == 8 && AllDigits(text)) {
    digits = text;
    return true;
  }
  if (text.size() != 10) return false;
  const char separator = text.find('.') != std::string_view::npos   ? '.'
                         : text.find('/') != std::string_view::npos ? '/'
                         : text.find('-') != std::string_view::npos ? '-'
                                                                     : '\0';
  if (separator == '\0') return false;
  const size_t at = text.find(separator);
  if (at == 2 && AllDigits(text.substr(0, 2)) && AllDigits(text.substr(3, 2)) &&
      AllDigits(text.substr(6, 4))) {
    digits = std::string(text.substr(6, 4)) + std::string(text.substr(3, 2)) + std::string(text.substr(0, 2));
    return true;
  }
  if (at == 4 && AllDigits(text.substr(0, 4)) && AllDigits(text.substr(5, 2)) &&
      AllDigits(text.substr(8, 2))) {
    digits = std::string(text.substr(0, 4)) + std::string(text.substr(5, 2)) + std::string(text.substr(8, 2));
    return true;
  }
  return false;
}

// The OEM byte the record loop stores for the ANSI byte a: mapped, then cased through its
// character in the OEM code page, upper before lower, straight from the platform's tables.
unsigned char PreparedByte(unsigned char a, bool upper, bool lower) {
  const platform::CodePageTables& cp = platform::CodePages();
  unsigned char oem = cp.AnsiToOem[a];
  if (upper) oem = cp.OemUpper[oem];
  if (lower) oem = cp.OemLower[oem];
  return oem;
}

bool Blank(char c) { return static_cast<unsigned char>(c) <= 32; }

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && Blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && Blank(text.back())) text.remove_suffix(1);
  return text;
}

// An N field holds blanks, asterisks, or a right-aligned number: blanks, an optional "-",
// integer digits without a leading zero (a lone 0 aside), and "." with exactly decimals digits.
// Answers the number without its blanks, or "" for the other two.
std::string_view CheckNumberField(std::string_view field, size_t decimals) {
  if (field.find_first_not_of(' ') == std::string_view::npos) return {};
  if (field.find_first_not_of('*') == std::string_view::npos) return {};
  const std::string_view number = field.substr(field.find_first_not_of(' '));
  std::string_view digits = number.substr(number[0] == '-' ? 1 : 0);
  const size_t integers = decimals > 0 ? digits.size() - decimals - 1 : digits.size();
  Check(digits.size() > (decimals > 0 ? decimals + 1 : 0), "a number has integer digits", field);
  Check(AllDigits(digits.substr(0, integers)), "integer digits", field);
  Check(integers == 1 || digits[0] != '0', "no leading zero", field);
  if (decimals > 0) {
    Check(digits[integers] == '.', "the decimal point", field);
    Check(AllDigits(digits.substr(integers + 1)), "decimal digits", field);
  }
  Check(number[0] != '-' || digits.find_first_not_of("0.") != std::string_view::npos,
        "no sign before zero", field);
  return number;
}

// An N field agrees with what the writer noted about it: blanks for the empty value or for no
// number, asterisks for a number too wide, and a number otherwise.
void CheckNoted(std::string_view field, std::optional<TValueProblem> note, std::string_view value) {
  const bool blanks = field.find_first_not_of(' ') == std::string_view::npos;
  const bool stars = field.find_first_not_of('*') == std::string_view::npos;
  Check(blanks == (Trimmed(value).empty() || note == TValueProblem::NotANumber),
        "blanks for the empty value and for no number only", field);
  Check(stars == (note == TValueProblem::NumberTooWide), "asterisks for a number too wide only",
        field);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < kControlBytes) return -1;  // not an input of this target
  fuzz::SelectCodePagePair(data[0]);
  const bool upper = (data[1] & 1) != 0;
  const bool lower = (data[1] & 2) != 0;
  const std::string_view value(reinterpret_cast<const char*>(data) + kControlBytes,
                               size - kControlBytes);

  // ParseDate answers a calendar date or fails with one of its two errors.
  bool parsed = false;
  platform::Date date{};
  try {
    date = ParseDate(value, fuzz::FixedToday);
    parsed = true;
    Check(IsCalendarDate(date), "ParseDate answers a calendar date");
  } catch (const EConvertError& e) {
    Check(e.Message() == "Invalid argument to date encode", "the date encode message");
  } catch (const Exception& e) {
    Check(std::strcmp(e.KindName(), "Exception") == 0 && e.Message() == "incorrect date format",
          "the date format message");
  }

  // As the record loop does it: the line is mapped to OEM (up to a zero byte), then cased.
  std::string prepared;
  AnsiToOemInto(value, prepared);
  const OemCasing casings;
  if (const unsigned char* casing = casings.Table(upper, lower)) {
    for (char& c : prepared) c = static_cast<char>(casing[static_cast<unsigned char>(c)]);
  }

  const std::string file = fuzz::ScratchDir().File("record.dbf");
  std::optional<TValueProblem> noted[kFields];
  {
    TMyDBF dbf(file, fuzz::FixedToday);
    dbf.Fields.Add("DAY", 'D', 8);
    dbf.Fields.Add("TEXT", 'C', kTextWidth);
    dbf.Fields.Add("PREPARED", 'C', kTextWidth);
    dbf.Fields.Add("AMOUNT", 'N', kAmountWidth, kAmountDecimals);
    dbf.Fields.Add("SHORT", 'N', kShortWidth, kAmountDecimals);
    dbf.Fields.Add("WHOLE", 'N', kWholeWidth, 0);
    dbf.Fields.Add("FLAG", 'L', 1);
    dbf.WriteStructure();
    TTaggedList values;
    values.Add(value, kDayTag);
    values.Add("skipped", -1);
    values.Add(value, kTextTag);
    values.Add(prepared, kPreparedTag);
    for (int32_t tag : {kAmountTag, kShortTag, kWholeTag, kFlagTag}) values.Add(value, tag);
    dbf.AppendRecord(values, false);
    Check(dbf.Notes.size() <= 4, "at most one note per number or logical field");
    for (size_t i = 0; i < dbf.Notes.size(); ++i) {
      Check(dbf.Notes[i].tag >= kAmountTag, "notes only for numbers and logical values");
      Check(i == 0 || dbf.Notes[i - 1].tag < dbf.Notes[i].tag, "notes in field order");
      Check(dbf.Notes[i].value == value, "a note holds the value", dbf.Notes[i].value);
      noted[dbf.Notes[i].tag] = dbf.Notes[i].problem;
    }
    dbf.Close();
  }
  Check(std::filesystem::exists(file), "the file is there");
  const std::string bytes = test::ReadFile(file);
  Check(bytes.size() == kHeaderLength + kRecordLength + 1, "header, one record and 0x1A");
  Check(bytes[4] == 1 && bytes[5] == 0 && bytes[6] == 0 && bytes[7] == 0, "the header counts one");
  Check(bytes.back() == '\x1a', "the file ends with 0x1A");
  const std::string_view record = std::string_view(bytes).substr(kHeaderLength, kRecordLength);
  Check(record[0] == ' ', "the live-record flag");

  const std::string_view day = record.substr(1, 8);
  if (parsed) {
    char expected[9];
    std::snprintf(expected, sizeof expected, "%04d%02d%02d", date.Year, date.Month, date.Day);
    Check(day == expected, "the parsed date is stored", day);
  } else {
    Check(day == "19000000", "a value that is no date is stored as 19000000", day);
  }
  std::string digits;
  if (DigitsOfNumericDate(value, digits)) {
    Check(day == digits || day == "19000000", "a numeric date keeps its digits", day);
  }

  const std::string_view text = record.substr(9, kTextWidth);
  const size_t kept = value.size() < kTextWidth ? value.size() : kTextWidth;
  Check(text.substr(0, kept) == value.substr(0, kept), "the value's first bytes are stored");
  Check(text.substr(kept).find_first_not_of('\0') == std::string_view::npos,
        "the rest of the field is 0x00");

  // The prepared value: up to the value's first zero byte, each byte as the tables give it.
  const std::string_view cased = record.substr(9 + kTextWidth, kTextWidth);
  const size_t mapped = std::min({value.find('\0'), value.size(), kTextWidth});
  for (size_t i = 0; i < mapped; ++i) {
    const unsigned char expected = PreparedByte(static_cast<unsigned char>(value[i]), upper, lower);
    Check(static_cast<unsigned char>(cased[i]) == expected,
          "the prepared value is mapped and cased byte by byte", cased);
  }
  Check(cased.substr(mapped).find_first_not_of('\0') == std::string_view::npos,
        "the rest of the prepared field is 0x00");

  const size_t amountAt = 9 + 2 * kTextWidth;
  const size_t shortAt = amountAt + kAmountWidth;
  const size_t wholeAt = shortAt + kShortWidth;
  const size_t flagAt = wholeAt + kWholeWidth;
  CheckNoted(record.substr(amountAt, kAmountWidth), noted[kAmountTag], value);
  CheckNoted(record.substr(shortAt, kShortWidth), noted[kShortTag], value);
  CheckNoted(record.substr(wholeAt, kWholeWidth), noted[kWholeTag], value);
  const char flag = record[flagAt];
  Check(flag == 'T' || flag == 'F' || flag == '?', "a logical field holds T, F or ?");
  Check((flag == '?') == (noted[kFlagTag].has_value() || Trimmed(value).empty()),
        "? for no logical word only");
  Check(!noted[kFlagTag] || noted[kFlagTag] == TValueProblem::NotALogical, "the logical note");

  const std::string_view amount =
      CheckNumberField(record.substr(amountAt, kAmountWidth), kAmountDecimals);
  const std::string_view shorter =
      CheckNumberField(record.substr(shortAt, kShortWidth), kAmountDecimals);
  const std::string_view whole = CheckNumberField(record.substr(wholeAt, kWholeWidth), 0);
  const bool shortOverflow = record[shortAt] == '*';
  Check(shortOverflow || shorter == amount, "a narrower field holds the same number or asterisks",
        shorter);
  // A plain number needs no rounding with four decimals: its digits are known exactly.
  const std::string_view plain = Trimmed(value);
  const size_t point = plain.find('.');
  const std::string_view sign = plain.substr(0, plain.substr(0, 1) == "-" ? 1 : 0);
  const std::string_view integer = plain.substr(sign.size(), point - sign.size());
  const std::string_view fraction = point == std::string_view::npos ? "" : plain.substr(point + 1);
  if (!integer.empty() && integer.size() <= kAmountWidth - kAmountDecimals - 2 &&
      AllDigits(integer) && fraction.size() <= kAmountDecimals &&
      AllDigits(fraction) && (point == std::string_view::npos || !fraction.empty())) {
    const std::string units(integer.substr(std::min(integer.find_first_not_of('0'), integer.size() - 1)));
    std::string expected = units + "." + std::string(fraction) + std::string(kAmountDecimals - fraction.size(), '0');
    const bool zero = expected.find_first_not_of("0.") == std::string::npos;
    if (!sign.empty() && !zero) expected = "-" + expected;
    Check(amount == expected, "a plain number keeps its digits", amount);
    if (fraction.empty()) {
      Check(whole == (!sign.empty() && !zero ? "-" : "") + units, "a whole number keeps its digits",
            whole);
    }
  }
  return 0;
}
