// What a text means to each kind of value, asked without writing a field: dates, numbers and
// logicals. The tests run with the default pair (ANSI 1251, OEM 866).
#include <gtest/gtest.h>

#include <optional>

#include "dbf/DateValue.h"
#include "dbf/LogicalValue.h"
#include "dbf/NumericValue.h"

namespace velkorin {
namespace {

// Counts how often today's date was asked for. The count is global because the test hands ReadDate
// a plain function, and it must be set back to 0 before each case.
int g_todayCalls = 0;
// Today is always 30 April 2013, a day that February lacks, so filling in a day can also produce a
// date that does not exist.
platform::Date CountingToday() {
  ++g_todayCalls;
  return {2013, 4, 30};
}

// Each XX part is filled from today, and the result is then checked like any other date. Today is
// asked for once even when all three parts need it, so they cannot come from two different days
// around midnight, and not at all for a date written in full. A wrong shape gives BadFormat, a
// well-formed day that does not exist BadDate.
TEST(ValueReadingTest, Dates) {
  struct {
    const char* text;
    TDateOutcome outcome;
    platform::Date date;
    int todayCalls;
  } const cases[] = {
      {"31.12.2011", TDateOutcome::Date, {2011, 12, 31}, 0},
      {"2012-02-29", TDateOutcome::Date, {2012, 2, 29}, 0},
      {"00010101", TDateOutcome::Date, {1, 1, 1}, 0},
      {"31.12/9999", TDateOutcome::Date, {9999, 12, 31}, 0},
      {"XX.XX.XXXX", TDateOutcome::Date, {2013, 4, 30}, 1},
      {"XX.02.2011", TDateOutcome::BadDate, {}, 1},  // today's 30th: no day of February
      {"01.XX.2011", TDateOutcome::Date, {2011, 4, 1}, 1},
      {"29.02.2011", TDateOutcome::BadDate, {}, 0},
      {"0000-01-01", TDateOutcome::BadDate, {}, 0},
      {"31.12.11", TDateOutcome::BadFormat, {}, 0},
      {"", TDateOutcome::BadFormat, {}, 0},
      {"2011-12/31", TDateOutcome::BadFormat, {}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    g_todayCalls = 0;
    const TDateReading reading = ReadDate(c.text, CountingToday);
    EXPECT_EQ(c.outcome, reading.outcome);
    EXPECT_EQ(c.todayCalls, g_todayCalls);
    // The date and fromToday are compared only for a date that was read; for the other outcomes
    // the test asks nothing of them.
    if (c.outcome == TDateOutcome::Date) {
      EXPECT_EQ(c.todayCalls > 0, reading.fromToday);
      EXPECT_EQ(c.date.Year, reading.date.Year);
      EXPECT_EQ(c.date.Month, reading.date.Month);
      EXPECT_EQ(c.date.Day, reading.date.Day);
    }
  }
}

// Both year limits are included. 2000 is a leap year because 400 divides it; 1900 is not, being
// divisible by 100 only.
TEST(ValueReadingTest, DateRule) {
  EXPECT_TRUE(IsValidDate(dbf::kMinYear, 1, 1));
  EXPECT_FALSE(IsValidDate(dbf::kMinYear - 1, 12, 31));
  EXPECT_TRUE(IsValidDate(dbf::kMaxYear, 12, 31));
  EXPECT_FALSE(IsValidDate(dbf::kMaxYear + 1, 1, 1));
  EXPECT_TRUE(IsValidDate(2000, 2, 29));
  EXPECT_FALSE(IsValidDate(1900, 2, 29));
  EXPECT_FALSE(IsValidDate(2011, 4, 31));
  EXPECT_FALSE(IsValidDate(2011, 0, 1));
  EXPECT_FALSE(IsValidDate(2011, 13, 1));
  EXPECT_FALSE(IsValidDate(2011, 1, 0));
}

// The size counts although nothing is written: "1e4" is spelled out as 10000, five digits for a
// width of four, and is TooWide.
TEST(ValueReadingTest, Numbers) {
  struct {
    const char* text;
    int width;
    int decimals;
    TNumberOutcome outcome;
  } const cases[] = {
      {"1 234,56", 10, 2, TNumberOutcome::Stored},
      {" -0,005 ", 5, 2, TNumberOutcome::Stored},
      {"", 5, 2, TNumberOutcome::Stored},
      {"1e3", 4, 0, TNumberOutcome::Stored},
      {"12a", 5, 0, TNumberOutcome::NotANumber},
      {"1  234", 10, 0, TNumberOutcome::NotANumber},
      {"12345", 4, 0, TNumberOutcome::TooWide},
      {"9.995", 4, 2, TNumberOutcome::TooWide},
      {"-0.5", 3, 1, TNumberOutcome::TooWide},
      {"1e4", 4, 0, TNumberOutcome::TooWide},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.outcome, ReadNumber(c.text, c.width, c.decimals)) << c.text;
  }
}

// The whole text must be a known word once the blanks around it are gone, so "01" is unknown
// although "0" is false. Empty and unknown texts both give nullopt.
TEST(ValueReadingTest, Logicals) {
  struct {
    const char* text;
    std::optional<bool> logical;
  } const cases[] = {
      {"yes", true}, {" T ", true},  {"\x84\x80", true},   // ДА
      {"n", false},  {"0", false},   {"\xAD\xA5\xE2", false},  // нет
      {"", std::nullopt}, {"  ", std::nullopt}, {"maybe", std::nullopt}, {"01", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(c.logical, ReadLogical(c.text)) << c.text;
}

}  // namespace
}  // namespace velkorin
