// ParseDate, the code-page mapping and the casing through AppendRecord. The input is a byte
// that chooses the code-page pair (fuzz::kCodePagePairs), a byte that chooses the casing (bit 0
// UPCASE, bit 1 LOWCASE), then one value. The value is given as it is to a date field and a
// character field of one record, and as the record loop prepares it (in the OEM code page,
// then cased) to a second character field; the record is then read back from the file.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>

#include "app/OemCasing.h"
#include "dbf/MyDBFLite.h"
#include "fuzz/FuzzSupport.h"
#include "platform/Errors.h"
#include "tables/MyStrings.h"
#include "tables/TaggedList.h"

using namespace velkorin;
using fuzz::Check;

namespace {

constexpr size_t kTextWidth = 10;
constexpr size_t kControlBytes = 2;  // the pair, the casing
constexpr size_t kHeaderLength = 32 + 3 * 32 + 1;
constexpr size_t kRecordLength = 1 + 8 + kTextWidth + kTextWidth;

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

// The OEM byte the record loop stores for the ANSI byte a: mapped, then cased in the ANSI code
// page, upper before lower, straight from the platform's tables.
unsigned char PreparedByte(unsigned char a, bool upper, bool lower) {
  const platform::CodePageTables& cp = platform::CodePages();
  unsigned char oem = cp.AnsiToOem[a];
  if (upper) oem = cp.AnsiToOem[cp.Upper[cp.OemToAnsi[oem]]];
  if (lower) oem = cp.AnsiToOem[cp.Lower[cp.OemToAnsi[oem]]];
  return oem;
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
  {
    TMyDBF dbf(file, fuzz::FixedToday);
    dbf.Fields.Add("DAY", 'D', 8);
    dbf.Fields.Add("TEXT", 'C', kTextWidth);
    dbf.Fields.Add("PREPARED", 'C', kTextWidth);
    dbf.WriteStructure();
    TTaggedList values;
    values.Add(value, 0);
    values.Add("skipped", -1);
    values.Add(value, 1);
    values.Add(prepared, 2);
    dbf.AppendRecord(values, false);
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
  return 0;
}
