// The loss report after the last line and --strict, run on the built program: each kind of loss
// counted per field with its first line, in field order, and the run --strict ends at the first.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ConversionTest.h"
#include "RunProgram.h"

namespace velkorin::test {
namespace {

class LossReport : public ConversionTest {
 protected:
  std::string Start() { return "Reading structure description\n" + Opening() + "Reading file...\n"; }
};

// Five fields, one of each type, narrow enough to cut and overflow; a record is 29 bytes.
constexpr char kFields[] =
    "NameCSV;NameDBF;Type;Size\n"
    "Name;NAME;C;5\n"
    "City;CITY;C;10\n"
    "Born;BORN;D;8\n"
    "Amount;AMOUNT;N;4\n"
    "Paid;PAID;L;1\n";
constexpr char kHeader[] = "Name;City;Born;Amount;Paid\n";
constexpr char kWhole[] = "Ann;Moscow;01.02.2011;12;T\n";  // lost nothing
constexpr size_t kHeaderLength = 32 + 5 * 32 + 1;
constexpr size_t kRecordLength = 29;

// A run that loses something of every kind, in 1251 input (0x88 is the euro sign, which 866
// lacks): the per-line warnings as before, then the report in field order and kind order.
TEST_F(LossReport, EveryKindCountedPerFieldWithItsFirstLine) {
  RunResult r = Convert(std::string(kHeader) + kWhole +
                            "Alexander;Tver;01.XX.2011;abc;maybe\n"
                            "Bob;Caf\x88;nodate;12345;F\n"
                            "bad line\n"
                            "Christopher;\x88\x88;;;\n"
                            "also bad\n",
                        kFields);
  EXPECT_EQ(r.out, Start() +
                       "***Warning: Line [3] Field AMOUNT: not a number: abc\n"
                       "***Warning: Line [3] Field PAID: not a logical value: maybe\n"
                       "***Warning: Line [4] Field AMOUNT: number too wide: 12345\n"
                       "***Warning: Line [5] CSV fields order incorrect (ignoring) bad line;\n"
                       "***Warning: Line [7] CSV fields order incorrect (ignoring) also bad;\n"
                       "***Warning: Field NAME: 2 values cut to 5 characters (first at line 3)\n"
                       "***Warning: Field CITY: 2 values with characters code page 866 lacks, "
                       "written as ? (first at line 4)\n"
                       "***Warning: Field BORN: 1 value not a date, written as 19000000 "
                       "(first at line 4)\n"
                       "***Warning: Field BORN: 1 value with date parts not read, taken from "
                       "today's date (first at line 3)\n"
                       "***Warning: Field AMOUNT: 1 value not a number, written as blanks "
                       "(first at line 3)\n"
                       "***Warning: Field AMOUNT: 1 value too wide, written as asterisks "
                       "(first at line 4)\n"
                       "***Warning: Field PAID: 1 value not a logical value, written as ? "
                       "(first at line 3)\n"
                       "***Warning: 2 lines skipped (first at line 5)\n"
                       "Processed total: 6\nFinished\n");
  EXPECT_EQ(r.status, 0);
}

// A "?" that was in the input is no loss, and neither is an empty value; under --blank-fill a
// date not read is written as blanks.
TEST_F(LossReport, OnlyWhatWasLostCounts) {
  RunResult r = Convert(std::string(kHeader) + "Who?;?;;;\n" + kWhole, kFields);
  EXPECT_EQ(r.out, Success(2));

  Write("in.csv", std::string(kHeader) + "Ann;Moscow;2011;1;T\n");
  r = Run({"--blank-fill", "in.csv", "out.dbf", "s.csv"});
  EXPECT_EQ(r.out, Start() +
                       "***Warning: Line [2] Field BORN: not a date: 2011\n"
                       "***Warning: Field BORN: 1 value not a date, written as blanks "
                       "(first at line 2)\n"
                       "Processed total: 1\nFinished\n");
}

// Characters the OEM page lacks, from UTF-8 input: counted per value, whatever their number.
TEST_F(LossReport, LacksInUtf8Input) {
  RunResult r = Convert(std::string(kHeader) + "\xE2\x82\xAC\xE2\x82\xAC;Caf\xC3\xA9;;;\n" +
                            "Ann;\xD0\x9C\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0;;;\n"
                            "Ann;\xF0\x9F\x98\x80;;;\n",
                        kFields);
  EXPECT_EQ(r.out, "Reading structure description\n" + Opening() +
                       "Input encoding: UTF-8\nReading file...\n"
                   "***Warning: Field NAME: 1 value with characters code page 866 lacks, "
                   "written as ? (first at line 2)\n"
                   "***Warning: Field CITY: 2 values with characters code page 866 lacks, "
                   "written as ? (first at line 2)\n"
                   "Processed total: 3\nFinished\n");
}

// --strict: the first loss ends the run with one error line; the DBF holds the records before.
TEST_F(LossReport, StrictEndsAtTheFirstLossOfEachKind) {
  struct Case {
    const char* line;
    const char* warning;  // the per-line warning printed before the error, if any
    const char* error;
  };
  const Case cases[] = {
      {"Alexander;Tver;01.02.2011;1;T", "",
       "Line [3] Field NAME: value cut to 5 characters: Alexander"},
      {"Bob;Caf\x88;01.02.2011;1;T", "",
       "Line [3] Field CITY: value with characters code page 866 lacks: Caf?"},
      {"Bob;Tver;nodate;1;T", "", "Line [3] Field BORN: not a date: nodate"},
      {"Bob;Tver;01.XX.2011;1;T", "", "Line [3] Field BORN: date parts not read: 01.XX.2011"},
      {"Bob;Tver;01.02.2011;abc;T", "***Warning: Line [3] Field AMOUNT: not a number: abc\n",
       "Line [3] Field AMOUNT: not a number: abc"},
      {"Bob;Tver;01.02.2011;1;maybe", "***Warning: Line [3] Field PAID: not a logical value: maybe\n",
       "Line [3] Field PAID: not a logical value: maybe"},
      {"Bob;Tver;01.02.2011;12345;T", "***Warning: Line [3] Field AMOUNT: number too wide: 12345\n",
       "Line [3] Field AMOUNT: number too wide: 12345"},
      {"bad line", "***Warning: Line [3] CSV fields order incorrect (ignoring) bad line;\n",
       "Line [3] CSV fields order incorrect: bad line;"},
      // Field order decides which loss of a line is named.
      {"Alexander;Caf\x88;x;y;z",
       "***Warning: Line [3] Field AMOUNT: not a number: y\n"
       "***Warning: Line [3] Field PAID: not a logical value: z\n",
       "Line [3] Field NAME: value cut to 5 characters: Alexander"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    Write("in.csv", std::string(kHeader) + kWhole + c.line + "\n" + kWhole);
    Write("s.csv", kFields);
    RunResult r = Run({"--strict", "in.csv", "out.dbf", "s.csv"});
    // The warnings of the line's values come first, as in any run; the error line ends it.
    EXPECT_EQ(r.out, Start() + c.warning + ErrorLine("Exception", c.error));
    EXPECT_EQ(r.status, 1);
    const std::string dbf = Dbf();
    ASSERT_EQ(dbf.size(), kHeaderLength + kRecordLength + 1);
    EXPECT_EQ(dbf.substr(4, 4), std::string("\x01\x00\x00\x00", 4));  // one record
    EXPECT_EQ(dbf.substr(kHeaderLength),
              std::string(" Ann\0\0Moscow\0\0\0\0" "20110201" "  12T" "\x1a", 30));
  }
}

// A lossless run under --strict prints what a run without it prints.
TEST_F(LossReport, StrictWithoutLossIsTheUsualRun) {
  Write("in.csv", std::string(kHeader) + kWhole);
  Write("s.csv", kFields);
  RunResult r = Run({"--strict", "in.csv", "out.dbf", "s.csv"});
  EXPECT_EQ(r.out, Success(1));
  EXPECT_EQ(r.status, 0);
}

}  // namespace
}  // namespace velkorin::test
