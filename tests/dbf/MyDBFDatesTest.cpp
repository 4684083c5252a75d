// Date values: the texts a date field accepts, what it stores for each, and ParseDate's failures.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestSupport.h"
#include "dbf/DateValue.h"
#include "dbf/DbfTestSupport.h"
#include "dbf/MyDBFLite.h"

namespace velkorin {
namespace {

using test::ExpectError;
using test::ReadFile;
using test::TempDir;
using test::Values;

// The date CountingToday hands out. StoredDate sets it from its argument before the writer exists;
// the tests that call ParseDate directly set it themselves, so no result depends on the real clock
// or on which test ran before.
platform::Date g_today;
// Grows with each CountingToday call and is not cleared by StoredDate, so a test that checks it
// must zero it before each case.
int g_todayCalls = 0;
platform::Date CountingToday() {
  ++g_todayCalls;
  return g_today;
}

// Day 30 makes a day taken from today visible in February: "1 .02.2011" becomes 30 February and is
// refused.
constexpr platform::Date kLastOfApril = {2013, 4, 30};
// The counterpart with a day that February has: the same "1 .02.2011" becomes 5 February 2011 and
// is stored as 20110205.
constexpr platform::Date kFifthOfApril = {2013, 4, 5};

struct DateCase {
  const char* text;
  const char* stored;
  // Cases that give only two values get 30 April 2013; the third is needed only where another
  // today changes the result.
  platform::Date today = kLastOfApril;
};

// The eight bytes a single date field holds after the text went through AppendRecord.
std::string StoredDate(const std::string& text, platform::Date today) {
  TempDir dir;
  const std::string path = dir.File("dates.dbf");
  g_today = today;
  {
    // The inner block ends the writer's life before the file is read back; the checks below count
    // on a finished file with its end byte.
    TMyDBF writer(path, CountingToday);
    writer.Fields.Add("DAY", 'D', 8);
    writer.WriteStructure();
    writer.AppendRecord(Values({{text, 0}}), false);
  }
  const std::string file = ReadFile(path);
  // One field and one record make 75 bytes: 32 of header, 32 of field description, the 0x0D, a
  // record of 1 + 8, and the 0x1A. The date therefore starts at 32 + 32 + 1 + 1 = 66. Another
  // length returns a text that equals no expected date, so the failure shows the size, and substr
  // cannot throw on a file shorter than 66 bytes.
  return file.size() == 75 ? file.substr(66, 8) : "file of " + std::to_string(file.size());
}

// A refused text does not make AppendRecord throw: the field gets 19000000, whether the form or
// the calendar was wrong. Expected values follow from reading each part as an integer first: in
// "01.02.0x7D" the year is 0x7D = 125, stored as 0125, while the "201 " of "01.02.201 " is no
// number, so the year is today's 2013.
TEST(MyDBFDatesTest, StoredDates) {
  const std::vector<DateCase> cases = {
      // the three forms and the separators
      {"01.02.2011", "20110201"},
      {"31.12.2011", "20111231"},
      {"31/12/2011", "20111231"},
      {"31-12-2011", "20111231"},
      {"2011-12-31", "20111231"},
      {"2011.12.31", "20111231"},
      {"2011/12/31", "20111231"},
      {"20111231", "20111231"},
      // lengths and separator places
      {"12/31/2011", "19000000"},
      {"31.12.11", "19000000"},
      {"1.2.2011", "19000000"},
      {"", "19000000"},
      {"2011123", "19000000"},
      {"201112310", "19000000"},
      {"31.12.2011 ", "19000000"},
      {"1.02.20110", "19000000"},
      {"2011 12 31", "19000000"},
      // only the first separator counts; the second place is not looked at
      {"31.12/2011", "20111231"},
      {"01-02.2011", "19000000"},
      {"2011/12-31", "20111231"},
      {"2011-12/31", "19000000"},
      {"01.02x2011", "20110201"},
      // the calendar
      {"29.02.2011", "19000000"},
      {"29.02.2012", "20120229"},
      {"29.02.1900", "19000000"},
      {"29.02.2000", "20000229"},
      {"2012-02-29", "20120229"},
      {"2011-02-29", "19000000"},
      {"30.02.2012", "19000000"},
      {"29.02.0000", "19000000"},
      {"31.12.0000", "19000000"},
      {"31.04.2011", "19000000"},
      {"00.01.2011", "19000000"},
      {"01.00.2011", "19000000"},
      {"01.13.2011", "19000000"},
      {"01.01.0000", "19000000"},
      {"0099-01-01", "00990101"},
      {"00010101", "00010101"},
      {"9999-12-31", "99991231"},
      // parts read as integers: leading blanks, signs, hexadecimal forms
      {" 1.02.2011", "20110201"},
      {"+1.02.2011", "20110201"},
      {"-1.02.2011", "19000000"},
      {"01.02.+011", "00110201"},
      {"01.02.-011", "19000000"},
      {"$A.02.2011", "20110210"},
      {"01.02.$7DB", "20110201"},
      {"01.02.x7DB", "20110201"},
      {"01.02.X7db", "20110201"},
      {"01.02.0x7D", "01250201"},
      {"2011.$C.$1", "20111201"},
      // a part that is no number is taken from today
      {"XX.XX.XXXX", "20130430"},
      {"  .  .    ", "20130430"},
      {"XXXX1231", "20131231"},
      {"01.XX.2011", "20110401"},
      {"01.02.201 ", "20130201"},
      {"2011.0X.1F", "20110430"},
      {"1 .02.2011", "19000000"},  // 30 February 2011
      {"1 .02.2011", "20110205", kFifthOfApril},
  };
  for (const DateCase& c : cases) {
    // The quotes around the text keep leading and trailing blanks visible in a failure message.
    EXPECT_EQ(c.stored, StoredDate(c.text, c.today)) << '"' << c.text << '"';
  }
}

// The time and offset must be well formed but do not move the date: 23:18:08+03:00 on the 15th
// stays the 15th. Seconds run to 60, so 61 is refused, as is hour 24. Here a part that is no
// number is not filled from today: "XXXX-08-15 00:18:08" is refused, although "XXXX1231" above
// takes the year.
TEST(MyDBFDatesTest, IsoDateTimesAreTheirDates) {
  const std::vector<DateCase> cases = {
      {"2013-08-15 00:18:08", "20130815"},
      {"2013-08-15T00:18:08", "20130815"},
      {"2013-08-15t23:59:60", "20130815"},  // a leap second
      {"2013-08-15T00:18:08Z", "20130815"},
      {"2013-08-15T00:18:08z", "20130815"},
      {"2013-08-15 00:18", "20130815"},
      {"2013-08-15T00:18Z", "20130815"},
      {"2013-08-15 00:18:08.123", "20130815"},
      {"2013-08-15 00:18:08,5", "20130815"},
      {"2013-08-15T00:18:08.123456789Z", "20130815"},
      // the date as written, whatever the offset
      {"2013-08-15T23:18:08+03:00", "20130815"},
      {"2013-08-15T00:18:08-0500", "20130815"},
      {"2013-08-15T00:18:08.5+03", "20130815"},
      {"2013-08-15 00:18-12:30", "20130815"},
      // the calendar
      {"2012-02-29 12:00:00", "20120229"},
      {"2011-02-29 12:00:00", "19000000"},
      {"0000-01-01 00:00:00", "19000000"},
      // no date-time: the date's digits, the mark, the time and the offset are checked
      {"2013-08-15 ", "19000000"},
      {"2013-08-15T", "19000000"},
      {"2013-08-15 0:18:08", "19000000"},
      {"2013-08-15 00:18:", "19000000"},
      {"2013-08-15 00:18:8", "19000000"},
      {"2013-08-15 24:00:00", "19000000"},
      {"2013-08-15 00:60:00", "19000000"},
      {"2013-08-15 00:18:61", "19000000"},
      {"2013-08-15 00:18:08.", "19000000"},
      {"2013-08-15 00:18:08 ", "19000000"},
      {"2013-08-15 00:18:08ZZ", "19000000"},
      {"2013-08-15 00:18:08+3", "19000000"},
      {"2013-08-15 00:18:08+03:", "19000000"},
      {"2013-08-15 00:18:08+03:0", "19000000"},
      {"2013-08-15 00:18:08+0300Z", "19000000"},
      {"2013-08-15x00:18:08", "19000000"},
      {"2013/08/15 00:18:08", "19000000"},
      {"15.08.2013 00:18:08", "19000000"},
      {"2013-8-15 00:18:08", "19000000"},
      {"XXXX-08-15 00:18:08", "19000000"},
      {"2013-08-15 00.18.08", "19000000"},
  };
  for (const DateCase& c : cases) {
    EXPECT_EQ(c.stored, StoredDate(c.text, c.today)) << '"' << c.text << '"';
  }
}

// ParseDate is called directly, so the count holds its calls alone. "XX.XX.XXXX" needs three parts
// from today yet asks once, so day, month and year come from one reading and cannot straddle
// midnight.
TEST(MyDBFDatesTest, TodayIsAskedOnlyForAPartThatIsNoNumber) {
  g_today = kLastOfApril;
  struct {
    const char* text;
    int calls;
  } const cases[] = {{"01.02.2011", 0}, {"31.12.11", 0}, {"29.02.2011", 0},
                     {"01.XX.2011", 1}, {"XX.XX.XXXX", 1}};
  for (const auto& c : cases) {
    g_todayCalls = 0;
    // "31.12.11" and "29.02.2011" throw; that is expected here, since the count matters and not
    // the result.
    try {
      ParseDate(c.text, CountingToday);
    } catch (const Exception&) {
    }
    EXPECT_EQ(c.calls, g_todayCalls) << c.text;
  }
}

// Tells apart the two failures that a stored 19000000 hides: a text of the wrong form, and a
// well-formed one naming a day that does not exist. "12/31/2011" is of the second kind, because it
// is read day first and gives month 31.
TEST(MyDBFDatesTest, ParseDateResultsAndFailures) {
  g_today = kLastOfApril;
  const platform::Date date = ParseDate("2011-12-31", CountingToday);
  EXPECT_EQ(2011, date.Year);
  EXPECT_EQ(12, date.Month);
  EXPECT_EQ(31, date.Day);

  struct {
    const char* text;
    const char* kind;
    const char* message;
  } const cases[] = {
      {"", "Exception", "incorrect date format"},
      {"31.12.11", "Exception", "incorrect date format"},
      {"1.02.20110", "Exception", "incorrect date format"},
      {"2011123", "Exception", "incorrect date format"},
      {"29.02.2011", "EConvertError", "Invalid argument to date encode"},
      {"12/31/2011", "EConvertError", "Invalid argument to date encode"},
      {"01.01.0000", "EConvertError", "Invalid argument to date encode"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    ExpectError([&] { ParseDate(c.text, CountingToday); }, c.kind, c.message);
  }
}

}  // namespace
}  // namespace velkorin
