// A D field's Format: a date written in one fixed order, such as "MM/DD/YYYY" or "MON D YYYY".
// The pattern is read once at the layout; each value is then matched against it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dbf/DateValue.h"

namespace velkorin {

class TDatePattern {
 public:
  // The pattern of a Format cell in the OEM code page of the run, or nothing when it is none.
  // Its parts, longest first: YYYY (four digits), YY (two digits: 00-68 are 2000-2068, 69-99
  // are 1969-1999), MON (a month's English or Russian name, genitive or usual abbreviation, in
  // any letter case), MM and DD (two digits), M and D (one or two digits); each of day, month
  // and year exactly once. A blank stands for one or more blanks, and any other byte that is no
  // ASCII letter or digit for itself. Russian names the OEM code page cannot write are left out.
  static std::optional<TDatePattern> Parse(std::string_view pattern);

  // What the whole text means by the pattern: BadFormat when it does not match, BadDate when it
  // matches but names no day of the calendar (IsValidDate).
  TDateReading Read(std::string_view text) const;

 private:
  enum class Part : uint8_t {
    Literal,    // the byte itself
    Blanks,     // one or more blanks
    Day,        // digits, day of the month
    Month,      // digits, month
    MonthName,  // a word of months_
    Year,       // four digits
    ShortYear,  // two digits, the century from the pivot
  };
  struct Element {
    Part part;
    uint8_t minDigits;  // for the digit parts
    uint8_t maxDigits;
    char literal;  // for Literal
  };
  // A month's word in the OEM code page, in capitals and in small letters, byte for byte.
  struct MonthWord {
    int month;
    std::string capitals;
    std::string smalls;
  };

  TDatePattern() = default;
  // The month of the longest word at the start of text, and its length; month 0 for none.
  std::pair<int, size_t> MonthAt(std::string_view text) const;

  std::vector<Element> elements_;
  std::vector<MonthWord> months_;  // longest first; filled only for a pattern with MON
};

}  // namespace velkorin
