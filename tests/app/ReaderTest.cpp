// Files written for today's readers (--mark-codepage --blank-fill), read back by the readers
// people use: dbfread (Python) and GDAL's ogr2ogr. A reader that is missing fails the test.
#include <gtest/gtest.h>

#include <string>

#include "RunProgram.h"

namespace velkorin::test {
namespace {

constexpr char kPython[] = "/usr/bin/python3";
constexpr char kOgr2ogr[] = "/usr/bin/ogr2ogr";
constexpr char kFixtures[] = VELKORIN_FIXTURES;

// Windows-1251: Cyrillic names and cities, short values, a valid, an empty and an invalid date,
// and a VIRTUAL date field that nothing feeds.
constexpr char kInput[] =
    "Name;City;Born\n"
    "\xc8\xe2\xe0\xed\xee\xe2;\xcc\xee\xf1\xea\xe2\xe0;31.01.1990\n"
    "\xa8\xeb\xea\xe0;;\n"
    "Smith;London;someday\n";
constexpr char kStructure[] =
    "NameCSV;NameDBF;Type;Size;Convert\n"
    "Name;NAME;C;10;\n"
    "City;CITY;C;12;UPCASE\n"
    "Born;BORN;D;8;\n"
    "Joined;JOINED;D;8;VIRTUAL\n";

// Every record as dbfread returns it without being told the encoding: repr() of each value,
// so that a trailing blank or zero byte would show.
constexpr char kDbfread[] = R"(
import sys
from dbfread import DBF
table = DBF(sys.argv[1])
print(table.encoding, len(table))
for record in table:
    print('|'.join(repr(v) for v in record.values()))
)";

class Readers : public ::testing::Test {
 protected:
  RunResult Convert(const std::string& input, const std::string& structure,
                    const std::vector<std::string>& options) {
    WriteFile(program_.File("in.csv"), input);
    WriteFile(program_.File("s.csv"), structure);
    std::vector<std::string> args = options;
    args.insert(args.end(), {"in.csv", "out.dbf", "s.csv"});
    return program_.Run(args);
  }
  ProgramCopy program_;
};

TEST_F(Readers, DbfreadDecodesTextAndEmptyDates) {
  ASSERT_EQ(RunProgram(kPython, {"-c", "import dbfread"}).status, 0)
      << "python3-dbfread is not installed (.ci/run installs it)";
  RunResult r = Convert(kInput, kStructure, {"--mark-codepage", "--blank-fill"});
  ASSERT_EQ(r.status, 0) << r.out;
  RunResult read = RunProgram(kPython, {"-c", kDbfread, program_.File("out.dbf")});
  ASSERT_EQ(read.status, 0) << read.err;
  EXPECT_EQ(read.out,
            "cp866 3\n"
            "'Иванов'|'МОСКВА'|datetime.date(1990, 1, 31)|None\n"
            "'Ёлка'|''|None|None\n"
            "'Smith'|'LONDON'|None|None\n");
}

TEST_F(Readers, Ogr2ogrWritesTheTextAsUtf8) {
  ASSERT_EQ(RunProgram(kOgr2ogr, {"--version"}).status, 0)
      << "GDAL's ogr2ogr is not installed (.ci/run installs gdal-bin)";
  RunResult r = Convert(kInput, kStructure, {"--mark-codepage", "--blank-fill"});
  ASSERT_EQ(r.status, 0) << r.out;
  RunResult ogr = RunProgram(kOgr2ogr, {"-f", "CSV", program_.File("out.csv"), program_.File("out.dbf")});
  ASSERT_EQ(ogr.status, 0) << ogr.err;
  EXPECT_EQ(ReadFile(program_.File("out.csv")),
            "NAME,CITY,BORN,JOINED\n"
            "Иванов,МОСКВА,1990/01/31,\n"
            "Ёлка,,,\n"
            "Smith,LONDON,,\n");
}

// Debian's release table leaves empty trailing cells out: every line becomes a record with
// --pad-short-lines, and every date reads back right.
TEST_F(Readers, DebianReleaseTableWithPaddedLines) {
  ASSERT_EQ(RunProgram(kPython, {"-c", "import dbfread"}).status, 0)
      << "python3-dbfread is not installed (.ci/run installs it)";
  const std::string structure =
      "NameCSV,NameDBF,Type,Size\n"
      "version,VERSION,C,5\ncodename,CODENAME,C,12\nseries,SERIES,C,12\ncreated,CREATED,D,8\n"
      "release,RELEASE,D,8\neol,EOL,D,8\neol-lts,EOL_LTS,D,8\neol-elts,EOL_ELTS,D,8\n";
  RunResult r = Convert(ReadFile(std::string(kFixtures) + "/ragged/debian.csv"), structure,
                        {"--pad-short-lines", "--blank-fill"});
  EXPECT_EQ(r.out, "Reading structure description\nOpening " + program_.File("in.csv") +
                       "...\nReading file...\nProcessed total: 22\nFinished\n");
  RunResult read = RunProgram(kPython, {"-c", R"(
import sys
from dbfread import DBF
for record in DBF(sys.argv[1]):
    print(','.join('' if v is None else str(v) for v in record.values()))
)", program_.File("out.dbf")});
  ASSERT_EQ(read.status, 0) << read.err;
  // The table as it stands (dbfread writes dates the same ISO way), with every empty cell.
  EXPECT_EQ(read.out,
            "1.1,Buzz,buzz,1993-08-16,1996-06-17,1997-06-05,,\n"
            "1.2,Rex,rex,1996-06-17,1996-12-12,1998-06-05,,\n"
            "1.3,Bo,bo,1996-12-12,1997-06-05,1999-03-09,,\n"
            "2.0,Hamm,hamm,1997-06-05,1998-07-24,2000-03-09,,\n"
            "2.1,Slink,slink,1998-07-24,1999-03-09,2000-10-30,,\n"
            "2.2,Potato,potato,1999-03-09,2000-08-15,2003-06-30,,\n"
            "3.0,Woody,woody,2000-08-15,2002-07-19,2006-06-30,,\n"
            "3.1,Sarge,sarge,2002-07-19,2005-06-06,2008-03-31,,\n"
            "4.0,Etch,etch,2005-06-06,2007-04-08,2010-02-15,,\n"
            "5.0,Lenny,lenny,2007-04-08,2009-02-14,2012-02-06,,\n"
            "6.0,Squeeze,squeeze,2009-02-14,2011-02-06,2014-05-31,2016-02-29,\n"
            "7,Wheezy,wheezy,2011-02-06,2013-05-04,2016-04-25,2018-05-31,2020-06-30\n"
            "8,Jessie,jessie,2013-05-04,2015-04-26,2018-06-17,2020-06-30,2025-06-30\n"
            "9,Stretch,stretch,2015-04-26,2017-06-17,2020-07-18,2022-06-30,2027-06-30\n"
            "10,Buster,buster,2017-06-17,2019-07-06,2022-09-10,2024-06-30,2029-06-30\n"
            "11,Bullseye,bullseye,2019-07-06,2021-08-14,2024-08-14,2026-08-31,2031-06-30\n"
            "12,Bookworm,bookworm,2021-08-14,2023-06-10,2026-07-11,2028-06-30,2033-06-30\n"
            "13,Trixie,trixie,2023-06-10,2025-08-09,2028-08-09,2030-06-30,2035-06-30\n"
            "14,Forky,forky,2025-08-09,,,,\n"
            "15,Duke,duke,2027-08-01,,,,\n"
            ",Sid,sid,1993-08-16,,,,\n"
            ",Experimental,experimental,1993-08-16,,,,\n");
}

// A file written as spreadsheets write CSV (CR LF line ends, line breaks and doubled quotes in
// cells, apostrophes, empty last cells): every value read back equals what Python's csv module
// reads from the same file.
TEST_F(Readers, SpreadsheetCsvReadsAsPythonsCsvModuleReadsIt) {
  ASSERT_EQ(RunProgram(kPython, {"-c", "import dbfread"}).status, 0)
      << "python3-dbfread is not installed (.ci/run installs it)";
  const std::string source = std::string(kFixtures) + "/spreadsheet/cells.csv";
  RunResult r = Convert(ReadFile(source),
                        "NameCSV,NameDBF,Type,Size\nName,NAME,C,10\nNote,NOTE,C,40\n"
                        "City,CITY,C,30\n",
                        {"--keep-apostrophes"});
  EXPECT_EQ(r.out, "Reading structure description\nOpening " + program_.File("in.csv") +
                       "...\nReading file...\nProcessed total: 8\nFinished\n");
  RunResult read = RunProgram(kPython, {"-c", R"(
import csv, sys
from dbfread import DBF
with open(sys.argv[1], newline='', encoding='ascii') as f:
    rows = list(csv.reader(f))[1:]
records = [list(record.values()) for record in DBF(sys.argv[2], encoding='ascii')]
print(len(rows), 'rows', 'equal' if records == rows else 'differ: %r %r' % (records, rows))
)", source, program_.File("out.dbf")});
  ASSERT_EQ(read.status, 0) << read.err;
  EXPECT_EQ(read.out, "4 rows equal\n");
}

}  // namespace
}  // namespace velkorin::test
