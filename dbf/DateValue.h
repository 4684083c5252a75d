// Values of D fields: what a text means as a date (DD.MM.YYYY, YYYY.MM.DD with ".", "/" or "-",
// or YYYYMMDD; a part that is no number taken from today; an ISO 8601 date with a time) and the
// eight digits YYYYMMDD a field stores for it.
#pragma once

#include <optional>
#include <string_view>

#include "dbf/ValuePlacement.h"
#include "platform/Platform.h"

namespace velkorin {

class TDatePattern;

namespace dbf {
inline constexpr int kDateWidth = 8;
inline constexpr char kInvalidDate[] = "19000000";  // what a field holds for no date, with zeros
inline constexpr int kMinYear = 1;
inline constexpr int kMaxYear = 9999;
}  // namespace dbf

// Whether the parts name a day of the calendar: a year from kMinYear to kMaxYear, a month of
// it, a day of that month (29 February in leap years only). The one rule every date reading
// asks.
bool IsValidDate(int year, int month, int day);

enum class TDateOutcome {
  Date,       // date holds the day the text means
  BadFormat,  // no form of a date: a length or separator places no form has
  BadDate,    // a form of a date, but its parts name no day of the calendar
};

struct TDateReading {
  TDateOutcome outcome;
  platform::Date date;     // set for TDateOutcome::Date only
  bool fromToday = false;  // for TDateOutcome::Date: a part that is no number was today's
};

// What the text means as a date; nothing is written. today is asked only when a part is no
// number, and once. Besides the forms above, an ISO 8601 date with a time of day means its date
// (the time and any offset are not looked at further): YYYY-MM-DD in digits, "T" or a blank,
// hh:mm or hh:mm:ss with an optional fraction ("." or ","), then optionally "Z" or an offset
// +hh:mm, +hhmm or +hh (or "-").
TDateReading ReadDate(std::string_view text, TodayFunction today);

// The same, failing as the date conversion does: Exception "incorrect date format" for a text
// of no date's form, EConvertError "Invalid argument to date encode" for one that names no day.
platform::Date ParseDate(std::string_view text, TodayFunction today);

// Writes the field's dbf::kDateWidth bytes at out for the text: YYYYMMDD for a date; for no date
// (the empty text too) "19000000" with zeros and eight blanks with blanks. Answers NotADate
// when blanks replaced a text that was not empty, which is then lost. With a pattern (a field's
// Format), the text is a date only as the pattern reads it; else ReadDate says. With fromToday,
// sets it to whether the date written took a part from today.
std::optional<TValueProblem> PutDate(char* out, std::string_view text, TodayFunction today,
                                     TEmptyFill fill, const TDatePattern* pattern = nullptr,
                                     bool* fromToday = nullptr);

// PutDate's fast path: writes the field's bytes and answers true when text is a usual date
// (DD.MM.YYYY, YYYY-MM-DD and the like, digits only, naming a day of the calendar) and the fast
// paths are on; false, nothing written, otherwise. PutDate would store the same bytes.
bool PutUsualDate(char* out, std::string_view text);

}  // namespace velkorin
