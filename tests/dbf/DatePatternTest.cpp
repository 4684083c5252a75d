// D fields with a Format: the patterns a field takes, and the eight bytes each value becomes
// through the writer. The tests run with the default pair (ANSI 1251, OEM 866): the Russian
// month names are written in 866.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "dbf/DatePattern.h"
#include "dbf/DbfTestSupport.h"
#include "dbf/MyDBFLite.h"

namespace velkorin {
namespace {

using test::ReadFile;
using test::TempDir;
using test::Today20110305;
using test::Values;

struct Written {
  std::string bytes;  // the field's eight bytes
  std::optional<TValueProblem> problem;
};

// What a single D field with the format holds after the text went through AppendRecord.
Written WriteDate(const std::string& format, const std::string& text,
                  TEmptyFill fill = TEmptyFill::Zeros) {
  TempDir dir;
  const std::string path = dir.File("dates.dbf");
  Written written;
  {
    TMyDBF writer(path, Today20110305);
    writer.EmptyFill = fill;
    TMyDBFField& field = writer.Fields.Add("DAY", 'D', 8);
    EXPECT_TRUE(field.SetFormat(format)) << format;
    writer.WriteStructure();
    writer.AppendRecord(Values({{text, 0}}), false);
    if (!writer.Notes.empty()) written.problem = writer.Notes.front().problem;
  }
  const std::string file = ReadFile(path);
  written.bytes = file.size() == 75 ? file.substr(66, 8) : "file of " + std::to_string(file.size());
  return written;
}

TEST(DatePatternTest, EachPartAndSeparator) {
  struct {
    const char* format;
    const char* text;
    const char* stored;
  } const cases[] = {
      // two digits exactly for DD, MM and YY, four for YYYY
      {"MM/DD/YYYY", "08/15/2013", "20130815"},
      {"MM/DD/YYYY", "8/15/2013", "19000000"},
      {"MM/DD/YYYY", "08/5/2013", "19000000"},
      {"MM/DD/YYYY", "08/15/13", "19000000"},
      {"MM/DD/YYYY", "08/15/20133", "19000000"},
      {"MM/DD/YYYY", "15/08/2013", "19000000"},  // month 15
      {"DD.MM.YYYY", "15.08.2013", "20130815"},
      {"DD.MM.YYYY", "15/08/2013", "19000000"},  // the separators are the pattern's
      {"YYYYMMDD", "20130815", "20130815"},
      {"YYYY-MM-DD", "2013-08-15", "20130815"},
      // one or two digits for D and M
      {"D.M.YYYY", "1.2.2011", "20110201"},
      {"D.M.YYYY", "01.02.2011", "20110201"},
      {"D.M.YYYY", "31.12.2011", "20111231"},
      {"D.M.YYYY", "001.2.2011", "19000000"},
      {"D.M.YYYY", ".2.2011", "19000000"},
      {"M/D/YYYY", "12/31/2011", "20111231"},
      // YY: 00-68 are 2000-2068, 69-99 are 1969-1999
      {"DD-MM-YY", "15-08-13", "20130815"},
      {"DD-MM-YY", "01-01-00", "20000101"},
      {"DD-MM-YY", "31-12-68", "20681231"},
      {"DD-MM-YY", "01-01-69", "19690101"},
      {"DD-MM-YY", "31-12-99", "19991231"},
      {"DD-MM-YY", "31-12-1999", "19000000"},
      // MON: English names and abbreviations in any case, the longest word first
      {"MON D YYYY", "Jan 1 2000", "20000101"},
      {"MON D YYYY", "jan 1 2000", "20000101"},
      {"MON D YYYY", "JANUARY 31 2000", "20000131"},
      {"MON D YYYY", "June 30 2013", "20130630"},
      {"MON D YYYY", "Sept 1 2013", "20130901"},
      {"MON D YYYY", "sep 1 2013", "20130901"},
      {"MON D YYYY", "dEc 25 1999", "19991225"},
      {"MON D YYYY", "Janu 1 2000", "19000000"},
      {"MON D YYYY", "Jan 1, 2000", "19000000"},
      {"MON D YYYY", "Foo 1 2000", "19000000"},
      {"MON D YYYY", "1 2000", "19000000"},
      // a blank stands for one or more, but at least one
      {"MON D YYYY", "Jan  1   2000", "20000101"},
      {"MON D YYYY", "Jan1 2000", "19000000"},
      {"D-MON-YY", "5-Mar-11", "20110305"},
      // MON: Russian names, genitives and abbreviations (866), in any case
      {"D MON YYYY", "15 \xEF\xAD\xA2\xA0\xE0\xEF 2013", "20130115"},              // января
      {"D MON YYYY", "15 \x9F\x8D\x82 2013", "20130115"},                          // ЯНВ
      {"D MON YYYY", "1 \x8C\xA0\xA9 2013", "20130501"},                           // Май
      {"D MON YYYY", "1 \xAC\xA0\xEF 2013", "20130501"},                           // мая
      {"D MON YYYY", "3 \xE1\xA5\xAD\xE2 2013", "20130903"},                       // сент
      {"D MON YYYY", "31 \x84\xA5\xAA\xA0\xA1\xE0\xEF 2013", "20131231"},          // Декабря
      {"D MON YYYY", "31 \x84\x85\x8A 2013", "20131231"},                          // ДЕК
      // the calendar
      {"MM/DD/YYYY", "02/29/2011", "19000000"},
      {"MM/DD/YYYY", "02/29/2012", "20120229"},
      {"MM/DD/YYYY", "04/31/2011", "19000000"},
      {"MM/DD/YYYY", "00/10/2011", "19000000"},
      {"MM/DD/YYYY", "01/01/0000", "19000000"},
      // only the pattern reads: the usual forms and the ISO date-times are no dates here
      {"MM/DD/YYYY", "2013-08-15", "19000000"},
      {"MM/DD/YYYY", "2013-08-15 00:18:08", "19000000"},
      {"MM/DD/YYYY", "08/15/2013 00:18", "19000000"},
      {"MM/DD/YYYY", "", "19000000"},
  };
  for (const auto& c : cases) {
    const Written written = WriteDate(c.format, c.text);
    EXPECT_EQ(written.bytes, c.stored) << c.format << " \"" << c.text << '"';
    EXPECT_EQ(written.problem, std::nullopt) << c.format << " \"" << c.text << '"';
  }
}

TEST(DatePatternTest, AValueThatDoesNotMatchIsNotADate) {
  // With blanks it is lost, and says so; the empty value is not lost.
  const Written blanks = WriteDate("MON D YYYY", "Jan 1st 2000", TEmptyFill::Blanks);
  EXPECT_EQ(blanks.bytes, "        ");
  EXPECT_EQ(blanks.problem, TValueProblem::NotADate);
  const Written empty = WriteDate("MON D YYYY", "", TEmptyFill::Blanks);
  EXPECT_EQ(empty.bytes, "        ");
  EXPECT_EQ(empty.problem, std::nullopt);
  const Written zeros = WriteDate("MON D YYYY", "Jan 1st 2000", TEmptyFill::Zeros);
  EXPECT_EQ(zeros.bytes, "19000000");
  EXPECT_EQ(zeros.problem, std::nullopt);
}

TEST(DatePatternTest, PatternsThatAreNone) {
  const char* const refused[] = {
      "",             // no part at all
      "DD/MM",        // no year
      "MM/YYYY",      // no day
      "DD/YYYY",      // no month
      "DD/MM/YYYY/YY",  // the year twice
      "DD/MON/MM/YYYY",  // the month twice
      "DDD.MM.YYYY",  // DD then D: the day twice
      "DD.MM.YYY",    // a Y alone
      "dd.mm.yyyy",   // the parts are capitals
      "DD.MM.YYYY hh:mm",
      "MONTH D YYYY",  // the T and H are no parts
      "DD1MM1YYYY",   // a digit is no separator
      "1,234.56",
  };
  for (const char* pattern : refused) {
    EXPECT_FALSE(TDatePattern::Parse(pattern).has_value()) << '"' << pattern << '"';
  }
  const char* const taken[] = {"YYYYMMDD", "D-MON-YY", "MON D, YYYY", " DD . MM . YYYY ",
                               "DD\xA3MM\xA3YYYY"};  // a Cyrillic letter is a separator
  for (const char* pattern : taken) {
    EXPECT_TRUE(TDatePattern::Parse(pattern).has_value()) << '"' << pattern << '"';
  }
}

}  // namespace
}  // namespace velkorin
