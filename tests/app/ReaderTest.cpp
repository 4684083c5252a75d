// Files written for today's readers (--mark-codepage --blank-fill), read back by the readers
// people use: dbfread (Python) and GDAL's ogr2ogr. A reader that is missing fails the test.
#include <gtest/gtest.h>

#include <cstdio>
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


// Started with standard output (and input) closed, as some job runners start programs: the
// table is whole, though every record's warning (an invalid date, left blank) fills the console
// buffer many times over.
TEST_F(Readers, ClosedStandardStreamsLeaveTheTableWhole) {
  ASSERT_EQ(RunProgram(kPython, {"-c", "import dbfread"}).status, 0)
      << "python3-dbfread is not installed (.ci/run installs it)";
  std::string input = "Name;Born\n";
  for (int i = 1; i <= 3000; ++i) input += "N" + std::to_string(i) + ";someday\n";
  WriteFile(program_.File("in.csv"), input);
  WriteFile(program_.File("s.csv"), "NameCSV;NameDBF;Type;Size\nName;NAME;C;5\nBorn;BORN;D;8\n");
  constexpr char kRead[] = R"(
import sys
from dbfread import DBF
records = list(DBF(sys.argv[1]))
print(len(records), records[0]['NAME'], records[-1]['NAME'], records[-1]['BORN'])
)";
  for (const char* closing : {">&-", "<&- >&-"}) {
    std::remove(program_.File("out.dbf").c_str());
    // The program and the names as arguments of the shell: no quoting of paths in the script.
    const std::string script = std::string("exec \"$0\" --blank-fill \"$1\" \"$2\" \"$3\" ") + closing;
    RunResult r = RunProgram("/bin/sh", {"-c", script, program_.Exe(), program_.File("in.csv"),
                                         program_.File("out.dbf"), program_.File("s.csv")});
    EXPECT_EQ(r.status, 0) << closing << "\n" << r.err;
    RunResult read = RunProgram(kPython, {"-c", kRead, program_.File("out.dbf")});
    EXPECT_EQ(read.status, 0) << closing << "\n" << read.err;
    EXPECT_EQ(read.out, "3000 N1 N3000 None\n") << closing;
  }
}

// Dates by a Format, ISO date-times and numbers by a Format, as dbfread reads them back, against
// what Python's own readers make of the input texts (strptime with the same pattern,
// fromisoformat, the digits without their commas). Prints the records that differ, then a count.
constexpr char kFormatCheck[] = R"(
import csv, datetime, decimal, sys
from dbfread import DBF
rows = list(csv.DictReader(open(sys.argv[1], newline=''), delimiter=';'))
records = list(DBF(sys.argv[2]))
for row, record in zip(rows, records):
    born = datetime.datetime.strptime(row['Born'], '%b %d %Y').date()
    short = datetime.datetime.strptime(row['Short'], '%m/%d/%y').date()
    stamp = datetime.datetime.fromisoformat(row['Stamp']).date()
    amount = decimal.Decimal(row['Amount'].replace(',', ''))
    if (record['BORN'], record['SHORT'], record['STAMP']) != (born, short, stamp) or \
            decimal.Decimal(str(record['AMOUNT'])) != amount:
        print('differs:', row, dict(record))
print(len(rows), len(records))
)";

TEST_F(Readers, FormatsReadAsPythonReadsThem) {
  ASSERT_EQ(RunProgram(kPython, {"-c", "import dbfread"}).status, 0)
      << "python3-dbfread is not installed (.ci/run installs it)";
  const std::string input =
      "Born;Short;Stamp;Amount\n"
      "Jan 1 2000;08/15/13;2013-08-15 00:18:08;1,234.56\n"
      "feb 29 2012;01/01/68;2013-08-15T23:59:59Z;1,234,567.5\n"
      "DEC 31 1999;12/31/69;2013-08-15T00:18:08.123+03:00;0.5\n"
      "Sep 9 1969;02/28/00;2000-02-29 12:00:00-05:00;12\n";
  RunResult r = Convert(input,
                        "NameCSV;NameDBF;Type;Size;Format\n"
                        "Born;BORN;D;8;MON D YYYY\n"
                        "Short;SHORT;D;8;MM/DD/YY\n"
                        "Stamp;STAMP;D;8;\n"
                        "Amount;AMOUNT;N;12,2;1,234.56\n",
                        {"--blank-fill"});
  ASSERT_EQ(r.status, 0) << r.out;
  ASSERT_EQ(r.out.find("Warning"), std::string::npos) << r.out;
  RunResult read = RunProgram(
      kPython, {"-c", kFormatCheck, program_.File("in.csv"), program_.File("out.dbf")});
  ASSERT_EQ(read.status, 0) << read.err;
  EXPECT_EQ(read.out, "4 4\n");
}

// Memo fields end to end: a long text, an UPCASE one, empty values and a default; the memo file
// takes the letter case of the table's extension.
TEST_F(Readers, MemosReadBackByDbfreadAndPythonDbf) {
  ASSERT_EQ(RunProgram(kPython, {"-c", "import dbfread, dbf"}).status, 0)
      << "python3-dbfread or python3-dbf is not installed";
  const std::string longText(600, 'x');
  WriteFile(program_.File("in.csv"), "Id;Note;Loud\n1;" + longText + ";quiet\n2;;\n");
  WriteFile(program_.File("s.csv"),
            "NameCSV;NameDBF;Type;Size;Default;Convert\n"
            "Id;ID;N;2;;\n"
            "Note;NOTE;M;;;\n"
            "Loud;LOUD;M;99;;UPCASE\n"
            "Extra;EXTRA;M;;fixed;VIRTUAL\n");
  RunResult r = program_.Run({"in.csv", "OUT.DBF", "s.csv"});
  ASSERT_EQ(r.status, 0) << r.out;
  auto memo = [](const std::string& text, size_t blocks) {
    std::string out = text + "\x1a\x1a";
    out.resize(blocks * 512, '\0');
    return out;
  };
  std::string header(512, '\0');
  header[0] = 6;
  header[16] = 3;
  EXPECT_EQ(ReadFile(program_.File("OUT.DBT")),
            header + memo(longText, 2) + memo("QUIET", 1) + memo("fixed", 1) + memo("fixed", 1));
  RunResult read = RunProgram(kPython, {"-c", R"(
import sys, dbf
from dbfread import DBF
for record in DBF(sys.argv[1]):
    print('|'.join(repr(v) if len(str(v)) < 100 else 'long %d' % len(v) for v in record.values()))
table = dbf.Table(sys.argv[1])
table.open()
for record in table:
    print('|'.join(repr(v) if len(str(v)) < 100 else 'long %d' % len(v) for v in record))
table.close()
)", program_.File("OUT.DBF")});
  ASSERT_EQ(read.status, 0) << read.err;
  EXPECT_EQ(read.out,
            "1|long 600|'QUIET'|'fixed'\n"
            "2|None|None|'fixed'\n"  // dbfread's empty memo
            "1|long 600|'QUIET'|'fixed'\n"
            "2|''|''|'fixed'\n");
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

// The loss report against counts Python computes from the same fixture (UTF-8, one loss of
// every kind and lines that lose nothing): each field's kinds in order, the first lines, and
// the skipped lines last. Python's rules here are the program's for the shapes the fixture holds.
constexpr char kLossFixture[] =
    "Name;City;Born;Amount;Ok\n"
    "Ann;Москва;31.01.1990;12,5;Y\n"
    "Konstantin;Zürich €;someday;12a;maybe\n"
    "Bob;Lyon;XX.XX.2011;123456;N\n"
    "Bob;Paris™;;;\n"
    "too;few\n"
    "Alexandra;Oslo;01.02.2003;-1,25;T\n"
    ";;31.02.2001;99999,9;yes\n"
    "a;b;c;d;e;f\n";
constexpr char kLossCounts[] = R"(
import csv, re, sys
rows = list(csv.reader(open(sys.argv[1], encoding='utf-8', newline=''), delimiter=';'))
header, data = rows[0], rows[1:]
def encodable(text):
    try:
        text.encode('cp866')
        return True
    except UnicodeEncodeError:
        return False
def number(text):
    return re.fullmatch(r'-?\d+(,\d+)?', text) is not None
kinds = [  # field, words, test of a value
    ('NAME', 'cut to 5 characters', lambda v: len(v.encode('cp866', 'replace')) > 5),
    ('NAME', 'with characters code page 866 lacks, written as ?', lambda v: not encodable(v)),
    ('CITY', 'cut to 5 characters', lambda v: False),
    ('CITY', 'with characters code page 866 lacks, written as ?', lambda v: not encodable(v)),
    ('BORN', 'not a date, written as 19000000',
     lambda v: v != '' and not re.fullmatch(r'\d\d\.\d\d\.\d{4}', v) and not v.startswith('XX')
     or v == '31.02.2001'),
    ('BORN', "with date parts not read, taken from today's date",
     lambda v: re.fullmatch(r'XX\.XX\.\d{4}', v) is not None),
    ('AMOUNT', 'not a number, written as blanks', lambda v: v != '' and not number(v)),
    ('AMOUNT', 'too wide, written as asterisks',
     lambda v: number(v) and len('%.2f' % float(v.replace(',', '.'))) > 7),
    ('OK', 'not a logical value, written as ?',
     lambda v: v != '' and v.upper() not in ('Y', 'N', 'T', 'F', 'YES', 'NO', 'TRUE', 'FALSE')),
]
column = {'NAME': 0, 'CITY': 1, 'BORN': 2, 'AMOUNT': 3, 'OK': 4}
order = {'NAME': 0, 'CITY': 1, 'BORN': 2, 'AMOUNT': 3, 'OK': 4}
words_order = ['cut to', 'with characters', 'not a date', 'with date parts', 'not a number',
               'not a logical', 'too wide']
found = []
for field, words, test in kinds:
    lines = [n + 2 for n, row in enumerate(data)
             if len(row) == len(header) and test(row[column[field]])]
    if lines:
        rank = next(i for i, w in enumerate(words_order) if words.startswith(w))
        found.append((order[field], rank, '***Warning: Field %s: %d value%s %s (first at line %d)'
                      % (field, len(lines), '' if len(lines) == 1 else 's', words, lines[0])))
for _, _, line in sorted(found):
    print(line)
skipped = [n + 2 for n, row in enumerate(data) if len(row) != len(header)]
print('***Warning: %d line%s skipped (first at line %d)'
      % (len(skipped), '' if len(skipped) == 1 else 's', skipped[0]))
)";

TEST_F(Readers, LossReportAgreesWithPython) {
  const RunResult r = Convert(kLossFixture,
                              "NameCSV;NameDBF;Type;Size\n"
                              "Name;NAME;C;5\n"
                              "City;CITY;C;20\n"
                              "Born;BORN;D;8\n"
                              "Amount;AMOUNT;N;7,2\n"
                              "Ok;OK;L;1\n",
                              {"--input-encoding=utf-8"});
  ASSERT_EQ(r.status, 0) << r.out;
  // The report: the lines between the last per-line warning and "Processed total: ".
  std::string report;
  for (size_t at = 0, end; at < r.out.size(); at = end + 1) {
    end = r.out.find('\n', at);
    const std::string line = r.out.substr(at, end - at);
    if (line.starts_with("***Warning: Field ") || line.find(" skipped (first at line") != std::string::npos)
      report += line + "\n";
  }
  const RunResult counted = RunProgram(kPython, {"-c", kLossCounts, program_.File("in.csv")});
  ASSERT_EQ(counted.status, 0) << counted.err;
  EXPECT_EQ(report, counted.out) << r.out;
}

}  // namespace
}  // namespace velkorin::test
