// --describe: the structure drafted from a CSV, byte for byte, and the conversion that reads it.
#include <gtest/gtest.h>

#include <string>

#include "ConversionTest.h"

namespace velkorin::test {
namespace {

class Describe : public ConversionTest {
 protected:
  RunResult Draft(std::string_view input, const RunOptions& options = {}) {
    Write("in.csv", input);
    return Run({"--describe", "in.csv", "s.csv"}, options);
  }
  std::string Described(int columns, int lines) {
    return Opening() + "Reading file...\nDescribed " + std::to_string(columns) + " columns from " +
           std::to_string(lines) + " lines\nFinished\n";
  }
};

TEST_F(Describe, DraftsEveryColumnInInputOrder) {
  RunResult r = Draft(
      "Name;Born;Amount;Zip;Ok;Note;Empty;First name;First_name;A very long column name;%%%;Price\n"
      "Ann;31.01.1990;1 234,5;01234;yes;short;;x;p;1;a;-0.25\n"
      "Bob;1990-02-28;-17;99999;N;a longer note here;;y;q;22;b;3\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, Described(12, 2));
  EXPECT_EQ(Read("s.csv"),
            "NameCSV;NameDBF;Type;Size;Default;Convert\r\n"
            "Name;NAME;C;3;;\r\n"
            "Born;BORN;D;8;;\r\n"
            "Amount;AMOUNT;N;6.1;;\r\n"
            "Zip;ZIP;C;5;;\r\n"
            "Ok;OK;L;1;;\r\n"
            "Note;NOTE;C;18;;\r\n"
            "Empty;EMPTY;C;1;;\r\n"
            "First name;FIRST_NAME;C;1;;\r\n"
            "First_name;FIRST_NAM1;C;1;;\r\n"
            "A very long column name;A_VERY_LON;N;2;;\r\n"
            "%%%;F11;C;1;;\r\n"
            "Price;PRICE;N;5.2;;\r\n");
  // The conversion reads the draft and stores every value without a word.
  r = Run({"in.csv", "out.dbf", "s.csv"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, Success(2));
}

// A header name is a pattern for the structure's NameCSV cells: "a*" would take the row of
// "abc" before its own, so its row comes first.
TEST_F(Describe, WildcardNamesFindTheirOwnRows) {
  RunResult r = Draft("abc;a*;x?\nab;1;2\n");
  EXPECT_EQ(r.out, Described(3, 1));
  EXPECT_EQ(Read("s.csv"),
            "NameCSV;NameDBF;Type;Size;Default;Convert\r\n"
            "a*;A_;N;1;;\r\n"
            "abc;ABC;C;2;;\r\n"
            "x?;X_;N;1;;\r\n");
  r = Run({"in.csv", "out.dbf", "s.csv"});
  EXPECT_EQ(r.out, Success(1));
  const std::string dbf = Read("out.dbf");
  ASSERT_GE(dbf.size(), 5u);
  EXPECT_EQ(dbf.substr(dbf.size() - 6), " 1ab2\x1a");
}

// A ";" cannot stand in a cell of the structure: "?" stands in its place.
TEST_F(Describe, ASemicolonInANameIsWrittenAsQuestionMark) {
  RunResult r = Draft("\"a;b\",c\n1,x\n");
  EXPECT_EQ(r.out, Described(2, 1));
  EXPECT_EQ(Read("s.csv"),
            "NameCSV;NameDBF;Type;Size;Default;Convert\r\n"
            "a?b;A_B;N;1;;\r\n"
            "c;C;C;1;;\r\n");
}

// Dates the conversion reads only with a Format get the first candidate that reads every value
// (1/2/2000 month first); a column mixing two forms is text, and dates the conversion reads
// without a Format (DD/MM/YYYY among them) keep an empty Format.
TEST_F(Describe, DatesInOneFormGetTheirFormat) {
  RunResult r = Draft(
      "Born;US;Mon;DM;Mixed;Amb;Dd;Comma;Named\n"
      "31.01.1990;08/15/2013;Jan 1 2000;31/12/1999;08/15/2013;1/2/2000;13/01/2000;"
      "Jan 1, 2000;15 Jan 2013\n"
      "1990-02-28;12/01/1999;Feb 29 2000;1/2/2000;Jan 1 2000;3/4/2001;25/12/1999;"
      "Dec 31, 1999;1 february 2000\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, Described(9, 2));
  EXPECT_EQ(Read("s.csv"),
            "NameCSV;NameDBF;Type;Size;Default;Convert;Format\r\n"
            "Born;BORN;D;8;;;\r\n"
            "US;US;D;8;;;MM/DD/YYYY\r\n"
            "Mon;MON;D;8;;;MON D YYYY\r\n"
            "DM;DM;D;8;;;D/M/YYYY\r\n"
            "Mixed;MIXED;C;10;;;\r\n"
            "Amb;AMB;D;8;;;M/D/YYYY\r\n"
            "Dd;DD;D;8;;;\r\n"
            "Comma;COMMA;D;8;;;MON D, YYYY\r\n"
            "Named;NAMED;D;8;;;D MON YYYY\r\n");
  // Every value is stored as its date, without a word.
  r = Run({"in.csv", "out.dbf", "s.csv"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, Success(2));
  const std::string records =
      " 19900131" "20130815" "20000101" "19991231" "08/15/2013" "20000102" "20000113"
      "20000101" "20130115"
      " 19900228" "19991201" "20000229" "20000201" "Jan 1 2000" "20010304" "19991225"
      "19991231" "20000201"
      "\x1a";
  const std::string dbf = Read("out.dbf");
  ASSERT_GE(dbf.size(), records.size());
  EXPECT_EQ(dbf.substr(dbf.size() - records.size()), records);
}

TEST_F(Describe, AnExistingStructureIsNotReplaced) {
  Write("s.csv", "mine");
  RunResult r = Draft("A\n1\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, ErrorLine("Exception", "Structure file already exists: " + program_.File("s.csv")));
  EXPECT_EQ(Read("s.csv"), "mine");
}

TEST_F(Describe, NamesAsTheConversionTakesThem) {
  const std::string error = ErrorLine("Exception", "Incorrect input parameters!");
  EXPECT_EQ(Run({"--describe", "in.csv"}).out, error);
  EXPECT_EQ(Run({"--describe", "in.csv", "s.txt"}).out,
            ErrorLine("Exception", "Structure file must have .CSV extension!"));
}

TEST_F(Describe, StandardInputAsTheInput) {
  RunOptions options;
  options.stdinData = "Name;Born\nAnn;20110201\nBo;\n";
  RunResult r = Run({"--describe", "", "s.csv"}, options);
  EXPECT_EQ(r.out, "Opening ...\nReading file...\nDescribed 2 columns from 2 lines\nFinished\n");
  EXPECT_EQ(Read("s.csv"),
            "NameCSV;NameDBF;Type;Size;Default;Convert\r\n"
            "Name;NAME;C;3;;\r\n"
            "Born;BORN;D;8;;\r\n");
}

TEST_F(Describe, ReadsAsTheConversionReads) {
  // UTF-8 input, quoted values, a short line padded: the sizes are the bytes after
  // conversion into the code page.
  Write("in.csv",
        "\"Name\";\"Text\";\"Last\"\n"
        "\"\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD\";\"one two\";1\n"
        "Bo;x\n");
  RunResult r = Run({"--pad-short-lines", "--describe", "in.csv", "s.csv"});
  EXPECT_EQ(r.out, Opening() + "Input encoding: UTF-8\nReading file...\n"
                   "Described 3 columns from 2 lines\nFinished\n");
  EXPECT_EQ(Read("s.csv"),
            "NameCSV;NameDBF;Type;Size;Default;Convert\r\n"
            "Name;NAME;C;4;;\r\n"
            "Text;TEXT;C;7;;\r\n"
            "Last;LAST;N;1;;\r\n");
}

}  // namespace
}  // namespace velkorin::test
