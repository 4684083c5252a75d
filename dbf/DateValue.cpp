#include "dbf/DateValue.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <span>

#include "dbf/DatePattern.h"
#include "io/Errors.h"
#include "io/FastPaths.h"
#include "tables/MyStrings.h"
#include "tables/Words.h"

namespace velkorin {
namespace {

// Date texts: YYYYMMDD without a separator; DD.MM.YYYY or YYYY.MM.DD with one; an ISO 8601
// date-time is YYYY-MM-DD and more.
constexpr char kDateSeparators[] = {'.', '/', '-'};  // in order of preference
constexpr size_t kCompactDateLength = 8;
constexpr size_t kSeparatedDateLength = 10;
constexpr size_t kYearDigits = 4;
constexpr size_t kMonthDigits = 2;
constexpr size_t kDayDigits = 2;
constexpr int kMonthsPerYear = 12;
constexpr int kFebruary = 2;
constexpr int kDaysInMonth[kMonthsPerYear] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
static_assert(kYearDigits + kMonthDigits + kDayDigits == dbf::kDateWidth);
static_assert(dbf::kMinYear >= 0 && dbf::kMaxYear < 10000, "a year is written in four digits");

// Where the parts start in each form (from 0). The first separator's place picks the form;
// the second separator's place is never looked at.
struct DateLayout {
  size_t yearAt;
  size_t monthAt;
  size_t dayAt;
};
constexpr DateLayout kCompactLayout = {0, 4, 6};
constexpr size_t kDayFirstSeparatorAt = 2;
constexpr DateLayout kDayFirstLayout = {6, 3, 0};
constexpr size_t kYearFirstSeparatorAt = 4;
constexpr DateLayout kYearFirstLayout = {0, 5, 8};

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

bool IsDateSeparator(char c) {
  return std::find(std::begin(kDateSeparators), std::end(kDateSeparators), c) !=
         std::end(kDateSeparators);
}

// The usual dates: plain digits, and the same separator in both places. Then the separator at
// the first place is the only one in the text, so the general search would pick the same form.
// The layout of such a text, or nullptr for any other text. Only the shape is recognised here:
// whether the digits name a day is IsValidDate's to say.
const DateLayout* UsualDateLayout(std::string_view text) {
  constexpr size_t kWord = words::kWordBytes;
  if (text.size() != kSeparatedDateLength) return nullptr;
  size_t first;  // the separators' places: first and first + 3
  const DateLayout* layout;
  if (const char c = text[kDayFirstSeparatorAt];
      IsDateSeparator(c) && text[kDayFirstSeparatorAt + 1 + kMonthDigits] == c) {
    first = kDayFirstSeparatorAt;
    layout = &kDayFirstLayout;
  } else if (const char d = text[kYearFirstSeparatorAt];
             IsDateSeparator(d) && text[kYearFirstSeparatorAt + 1 + kMonthDigits] == d) {
    first = kYearFirstSeparatorAt;
    layout = &kYearFirstLayout;
  } else {
    return nullptr;
  }
  // Every other byte must be a digit: the first eight bytes are tested in one word, the two
  // separators' flags given, the last two bytes on their own.
  const uint64_t separators = uint64_t{0x80} << (8 * first) |
                              uint64_t{0x80} << (8 * (first + 1 + kMonthDigits));
  const uint64_t head = words::LoadLittle(text.data(), kWord);
  if ((words::DigitFlags(head) | separators) != words::kHighBits) return nullptr;
  if (!IsDigit(text[kWord]) || !IsDigit(text[kWord + 1])) return nullptr;
  return layout;
}

// The calendar rule behind IsValidDate, inline for the record path. The leap year is worked out
// only for a 29 February.
inline bool IsDayOfTheCalendar(int year, int month, int day) {
  if (year < dbf::kMinYear || year > dbf::kMaxYear || month < 1 || month > kMonthsPerYear ||
      day < 1)
    return false;
  const int days = kDaysInMonth[month - 1];
  if (day <= days) return true;
  return month == kFebruary && day == days + 1 && IsLeapYear(year);
}

// A part of a usual date: plain digits.
int DigitsValue(std::string_view text, size_t at, size_t length) {
  const char* const digits = text.data() + at;
  int value = 0;
  for (size_t i = 0; i < length; ++i) value = value * 10 + (digits[i] - '0');
  return value;
}

// The date a usual date's digits say, or nothing when they name no day of the calendar.
inline std::optional<platform::Date> UsualDate(std::string_view text, const DateLayout& layout) {
  const int year = DigitsValue(text, layout.yearAt, kYearDigits);
  const int month = DigitsValue(text, layout.monthAt, kMonthDigits);
  const int day = DigitsValue(text, layout.dayAt, kDayDigits);
  if (!IsDayOfTheCalendar(year, month, day)) return std::nullopt;
  return platform::Date{year, month, day};
}

// The general reading: the form from the most preferred separator's first place, each part read
// as an integer or taken from today.
TDateReading ReadAnyDate(std::string_view text, TodayFunction today) {
  // The most preferred separator in the text, at its first place.
  char separator = '\0';
  size_t at = std::string_view::npos;
  for (const char candidate : kDateSeparators) {
    at = FindByte(text, candidate, 0);
    if (at != std::string_view::npos) {
      separator = candidate;
      break;
    }
  }
  DateLayout layout;
  if (separator == '\0') {
    if (text.size() != kCompactDateLength) return {TDateOutcome::BadFormat, {}};
    layout = kCompactLayout;
  } else {
    if (text.size() != kSeparatedDateLength) return {TDateOutcome::BadFormat, {}};
    if (at == kDayFirstSeparatorAt) {
      layout = kDayFirstLayout;
    } else if (at == kYearFirstSeparatorAt) {
      layout = kYearFirstLayout;
    } else {
      return {TDateOutcome::BadFormat, {}};
    }
  }

  // Asking for today is slow, so it happens only for a part that is not a number, and once.
  bool haveToday = false;
  platform::Date now{};
  auto part = [&](size_t from, size_t length, int platform::Date::*fromToday) {
    // Plain digits are the usual case; the general parser handles blanks, signs and hex.
    int digits = 0;
    size_t i = 0;
    for (; i < length && text[from + i] >= '0' && text[from + i] <= '9'; ++i)
      digits = digits * 10 + (text[from + i] - '0');
    if (i == length) return digits;
    int32_t value;
    if (TryStrToInt(text.substr(from, length), value)) return static_cast<int>(value);
    if (!haveToday) {
      now = today();
      haveToday = true;
    }
    return now.*fromToday;
  };
  const int year = part(layout.yearAt, kYearDigits, &platform::Date::Year);
  const int month = part(layout.monthAt, kMonthDigits, &platform::Date::Month);
  const int day = part(layout.dayAt, kDayDigits, &platform::Date::Day);
  if (!IsDayOfTheCalendar(year, month, day)) return {TDateOutcome::BadDate, {}};
  return {TDateOutcome::Date, platform::Date{year, month, day}, haveToday};
}

// ISO 8601 date-times: the date as YYYY-MM-DD, then the time after one of these.
constexpr char kIsoDateSeparator = '-';
constexpr char kIsoTimeMarks[] = {'T', 't', ' '};
constexpr char kIsoTimeSeparator = ':';
constexpr char kIsoFractionMarks[] = {'.', ','};
constexpr char kIsoUtcMarks[] = {'Z', 'z'};
constexpr char kIsoOffsetSigns[] = {'+', '-'};
constexpr int kMaxHour = 23;
constexpr int kMaxMinute = 59;
constexpr int kMaxSecond = 60;  // a leap second

bool IsOneOf(char c, std::span<const char> set) {
  return std::find(set.begin(), set.end(), c) != set.end();
}

// Whether text holds two digits at at that make a number up to max.
bool TwoDigitsAt(std::string_view text, size_t at, int max) {
  return at + 2 <= text.size() && IsDigit(text[at]) && IsDigit(text[at + 1]) &&
         (text[at] - '0') * 10 + (text[at + 1] - '0') <= max;
}

// Whether the text is an ISO 8601 time of day: hh:mm, or hh:mm:ss with an optional fraction of
// a second; then nothing, "Z", or an offset +hh, +hhmm or +hh:mm (or with "-").
bool IsIsoTime(std::string_view time) {
  constexpr size_t kHourMinute = 5;  // "hh:mm"
  if (!TwoDigitsAt(time, 0, kMaxHour) || time.size() < kHourMinute ||
      time[2] != kIsoTimeSeparator || !TwoDigitsAt(time, 3, kMaxMinute))
    return false;
  size_t at = kHourMinute;
  if (at < time.size() && time[at] == kIsoTimeSeparator) {
    if (!TwoDigitsAt(time, at + 1, kMaxSecond)) return false;
    at += 3;
    if (at < time.size() && IsOneOf(time[at], kIsoFractionMarks)) {
      const size_t digitsAt = ++at;
      while (at < time.size() && IsDigit(time[at])) ++at;
      if (at == digitsAt) return false;
    }
  }
  if (at == time.size()) return true;
  if (IsOneOf(time[at], kIsoUtcMarks)) return at + 1 == time.size();
  if (!IsOneOf(time[at], kIsoOffsetSigns) || !TwoDigitsAt(time, at + 1, kMaxHour)) return false;
  at += 3;
  if (at == time.size()) return true;
  if (time[at] == kIsoTimeSeparator) ++at;
  return TwoDigitsAt(time, at, kMaxMinute) && at + 2 == time.size();
}

// An ISO 8601 date with a time of day: its date, whatever the time and the offset.
TDateReading ReadDateTime(std::string_view text) {
  const std::string_view date = text.substr(0, kSeparatedDateLength);
  const DateLayout& layout = kYearFirstLayout;
  for (size_t i = 0; i < date.size(); ++i) {
    const bool separator = i == layout.monthAt - 1 || i == layout.dayAt - 1;
    if (separator ? date[i] != kIsoDateSeparator : !IsDigit(date[i]))
      return {TDateOutcome::BadFormat, {}};
  }
  if (!IsOneOf(text[kSeparatedDateLength], kIsoTimeMarks) ||
      !IsIsoTime(text.substr(kSeparatedDateLength + 1)))
    return {TDateOutcome::BadFormat, {}};
  const std::optional<platform::Date> day = UsualDate(date, layout);
  if (!day) return {TDateOutcome::BadDate, {}};
  return {TDateOutcome::Date, *day};
}

// "00" to "99", two characters each: a date is written two digits at a time.
constexpr std::array<char, 200> kTwoDigits = [] {
  std::array<char, 200> digits{};
  for (size_t i = 0; i < 100; ++i) {
    digits[2 * i] = static_cast<char>('0' + i / 10);
    digits[2 * i + 1] = static_cast<char>('0' + i % 10);
  }
  return digits;
}();

// Writes value (0 to 99) as two digits.
void PutTwoDigits(char* out, int value) {
  std::memcpy(out, &kTwoDigits[2 * static_cast<size_t>(value)], 2);
}

// The general way of PutDate. Kept out of line: the record path meets mostly usual dates, and
// their path stays small without it.
[[gnu::noinline]] std::optional<TValueProblem> PutAnyDate(char* out, std::string_view text,
                                                          TodayFunction today, TEmptyFill fill,
                                                          const TDatePattern* pattern,
                                                          bool* fromToday) {
  const TDateReading reading = pattern != nullptr ? pattern->Read(text) : ReadDate(text, today);
  if (fromToday != nullptr) *fromToday = reading.outcome == TDateOutcome::Date && reading.fromToday;
  if (reading.outcome != TDateOutcome::Date) {
    if (fill == TEmptyFill::Zeros) {
      std::memcpy(out, dbf::kInvalidDate, dbf::kDateWidth);
      return std::nullopt;
    }
    // dBASE's empty date; since the text is lost, a text that was there is worth a warning.
    std::memset(out, dbf::kBlank, dbf::kDateWidth);
    if (TrimView(text).empty()) return std::nullopt;
    return TValueProblem::NotADate;
  }
  const platform::Date& date = reading.date;
  PutTwoDigits(out, date.Year / 100);  // a valid year has four digits at most
  PutTwoDigits(out + kYearDigits / 2, date.Year % 100);
  PutTwoDigits(out + kYearDigits, date.Month);
  PutTwoDigits(out + kYearDigits + kMonthDigits, date.Day);
  return std::nullopt;
}

}  // namespace

bool IsValidDate(int year, int month, int day) { return IsDayOfTheCalendar(year, month, day); }

TDateReading ReadDate(std::string_view text, TodayFunction today) {
  // Only a date with a time is longer than the date forms, which have 8 or 10 characters, so a
  // text of another length fails whatever it holds.
  if (text.size() > kSeparatedDateLength) return ReadDateTime(text);
  if (text.size() != kCompactDateLength && text.size() != kSeparatedDateLength)
    return {TDateOutcome::BadFormat, {}};
  if (FastPathsOn()) {
    if (const DateLayout* layout = UsualDateLayout(text)) {
      const std::optional<platform::Date> date = UsualDate(text, *layout);
      if (!date) return {TDateOutcome::BadDate, {}};
      return {TDateOutcome::Date, *date};
    }
  }
  return ReadAnyDate(text, today);
}

platform::Date ParseDate(std::string_view text, TodayFunction today) {
  const TDateReading reading = ReadDate(text, today);
  switch (reading.outcome) {
    case TDateOutcome::Date: return reading.date;
    case TDateOutcome::BadFormat: throw Exception("incorrect date format");
    case TDateOutcome::BadDate: break;
  }
  throw EConvertError("Invalid argument to date encode");
}

bool PutUsualDate(char* out, std::string_view text) {
  // A usual date is written with its own digits, which are already the ones to store.
  if (!FastPathsOn()) return false;
  const DateLayout* layout = UsualDateLayout(text);
  if (layout == nullptr || !UsualDate(text, *layout)) return false;
  std::memcpy(out, text.data() + layout->yearAt, kYearDigits);
  std::memcpy(out + kYearDigits, text.data() + layout->monthAt, kMonthDigits);
  std::memcpy(out + kYearDigits + kMonthDigits, text.data() + layout->dayAt, kDayDigits);
  return true;
}

std::optional<TValueProblem> PutDate(char* out, std::string_view text, TodayFunction today,
                                     TEmptyFill fill, const TDatePattern* pattern,
                                     bool* fromToday) {
  // A field with a Format reads its values by the pattern alone.
  if (pattern == nullptr && PutUsualDate(out, text)) {
    if (fromToday != nullptr) *fromToday = false;
    return std::nullopt;
  }
  return PutAnyDate(out, text, today, fill, pattern, fromToday);
}

}  // namespace velkorin
