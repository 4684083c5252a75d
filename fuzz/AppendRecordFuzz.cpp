// ParseDate through AppendRecord: the input is one value, given to a date field and a
// character field of one record, which is then read back from the file.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>

#include "dbf/MyDBFLite.h"
#include "fuzz/FuzzSupport.h"
#include "platform/Errors.h"
#include "tables/TaggedList.h"

using namespace velkorin;
using fuzz::Check;

namespace {

constexpr size_t kTextWidth = 10;
constexpr size_t kHeaderLength = 32 + 2 * 32 + 1;
constexpr size_t kRecordLength = 1 + 8 + kTextWidth;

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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view value(reinterpret_cast<const char*>(data), size);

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

  const std::string file = fuzz::ScratchDir().File("record.dbf");
  {
    TMyDBF dbf(file, fuzz::FixedToday);
    dbf.Fields.Add("DAY", 'D', 8);
    dbf.Fields.Add("TEXT", 'C', kTextWidth);
    dbf.WriteStructure();
    TTaggedList values;
    values.Add(value, 0);
    values.Add("skipped", -1);
    values.Add(value, 1);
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
  return 0;
}
