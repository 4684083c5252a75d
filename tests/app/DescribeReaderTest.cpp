// The draft's promise, judged by readers of their own: each input drafted, then converted with
// its draft, and every value dbfread reads back equals what Python's csv module reads from the
// input.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "RunProgram.h"

namespace velkorin::test {
namespace {

[[maybe_unused]] const int kDefaultCodePages = unsetenv("VELKORIN_CODEPAGES");

constexpr char kPython[] = "/usr/bin/python3";

// Compares the records of a DBF (argv 1) with the rows of the CSV (argv 2, in the encoding argv
// 3), column by column in order: texts as the conversion trims them, numbers by their decimal
// value, dates in the forms the conversion reads, logical words; an empty value is what a
// --blank-fill field holds for it. Prints the number of values compared, then any mismatch.
constexpr char kCompare[] = R"(
import csv, datetime, decimal, sys
from dbfread import DBF
table = DBF(sys.argv[1])
with open(sys.argv[2], newline='', encoding=sys.argv[3]) as f:
    sample = f.readline()
    f.seek(0)
    delimiter = max(';,\t', key=sample.count)
    rows = list(csv.reader(f, delimiter=delimiter))
header, rows = rows[0], rows[1:]
records = list(table)
assert len(records) == len(rows), (len(records), len(rows))
types = [field.type for field in table.fields]
assert len(types) == len(header), (types, header)
words = {'t': True, 'true': True, 'y': True, 'yes': True, '1': True, 'да': True, 'д': True,
         'f': False, 'false': False, 'n': False, 'no': False, '0': False, 'нет': False, 'н': False}
def date(text):
    for form in ('%d.%m.%Y', '%Y.%m.%d', '%Y/%m/%d', '%Y-%m-%d', '%Y%m%d'):
        try:
            return datetime.datetime.strptime(text, form).date()
        except ValueError:
            pass
    raise ValueError(text)
def expected(kind, text):
    text = text.strip(' ')
    if kind == 'C':
        return text
    if text == '':
        return None
    if kind == 'N':
        return decimal.Decimal(text)
    if kind == 'D':
        return date(text)
    return words[text.lower()]
compared = 0
for line, (row, record) in enumerate(zip(rows, records), 2):
    for kind, text, value in zip(types, row, record.values()):
        want = expected(kind, text)
        got = decimal.Decimal(str(value)) if kind == 'N' and value is not None else value
        if got != want:
            print('line', line, kind, repr(text), repr(value))
        compared += 1
print(compared)
)";

struct Fixture {
  const char* what;
  const char* encoding;  // Python's name for the input's encoding
  std::string input;
  const char* compared;  // the number of values, as the script prints it
};

const Fixture kFixtures[] = {
    {"semicolons, Windows-1251, dates DD.MM.YYYY, decimals and logical words", "cp1251",
     "Name;Born;Salary;Active;City\n"
     "\xC8\xE2\xE0\xED\xEE\xE2;31.01.1990;1250.50;yes;\xCC\xEE\xF1\xEA\xE2\xE0\n"
     "Smith;29.02.2000;-17;N;London\n"
     "\xA8\xEB\xEA\xE0;01.12.1999;0.125;\xE4\xE0;\n",
     "15\n"},
    {"commas, UTF-8, quoted values holding the delimiter, ISO dates, exponents", "utf-8",
     "\"id\",\"title\",\"released\",\"score\",\"flag\"\n"
     "1,\"Hello, world\",2021-03-04,1e3,T\n"
     "22,\"Ёлка, зима\",1999/12/31,-2.5E-1,false\n"
     "333,plain,2000.01.01,42,\n",
     "15\n"},
    {"tabs, codes with leading zeros, YYYYMMDD, an empty column, a long text", "cp1251",
     "code\tday\tempty\tnote\tcount\n"
     "007\t20240229\t\t" + std::string(200, 'x') + "\t-3\n"
     "120\t19000101\t\tshort\t40000\n",
     "10\n"},
};

TEST(DescribeReaders, EveryValueReadsBackAsTheCsvModuleReadsIt) {
  ASSERT_EQ(RunProgram(kPython, {"-c", "import dbfread"}).status, 0)
      << "python3-dbfread is not installed (.ci/run installs it)";
  for (const Fixture& fixture : kFixtures) {
    ProgramCopy program;
    WriteFile(program.File("in.csv"), fixture.input);
    RunResult r = program.Run({"--describe", "in.csv", "s.csv"});
    ASSERT_EQ(r.status, 0) << fixture.what << "\n" << r.out;
    r = program.Run({"--mark-codepage", "--blank-fill", "in.csv", "out.dbf", "s.csv"});
    ASSERT_EQ(r.status, 0) << fixture.what << "\n" << r.out;
    EXPECT_EQ(r.out.find("***"), std::string::npos) << fixture.what << "\n" << r.out;
    RunResult read = RunProgram(kPython, {"-c", kCompare, program.File("out.dbf"),
                                          program.File("in.csv"), fixture.encoding});
    EXPECT_EQ(read.status, 0) << fixture.what << "\n" << read.err;
    EXPECT_EQ(read.out, fixture.compared) << fixture.what << "\n" << ReadFile(program.File("s.csv"));
  }
}

}  // namespace
}  // namespace velkorin::test
