// Converts the bundled example, and a table of numbers and logical values, and reads the DBF back
// with an independent reader (Debian's python3-dbfread), decoding the text as CP866.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "RunProgram.h"

namespace velkorin::test {
namespace {

constexpr char kExamples[] = VELKORIN_FIXTURES "/../../examples";
constexpr char kNumbers[] = VELKORIN_FIXTURES "/numbers";
constexpr char kPython[] = "/usr/bin/python3";

// A copy of a bundled file in the program's folder: the "Opening" line then shows that folder's
// path, not the checkout's, whose letters the console would pass through the code pages.
std::string CopiedTo(const ProgramCopy& program, const std::string& folder, const char* name) {
  const std::string copy = program.File(name);
  std::filesystem::copy_file(folder + "/" + name, copy);
  return copy;
}

constexpr char kReader[] = R"(
import sys
from dbfread import DBF, FieldParser
class Raw(FieldParser):
    def parseD(self, field, data):
        return data.decode('ascii')
table = DBF(sys.argv[1], encoding='cp866', parserclass=Raw)
print(table.header.numrecords, ' '.join('%s:%s:%d' % (f.name, f.type, f.length) for f in table.fields))
for record in table:
    print('|'.join(str(v) for v in record.values()))
)";

TEST(Example, ConvertsAndReadsBackWithAnIndependentReader) {
  // A missing reader is a failure: this test is how we know real readers take our files.
  ASSERT_EQ(RunProgram(kPython, {"-c", "import dbfread"}).status, 0)
      << "python3-dbfread is not installed (.ci/run installs it)";
  ProgramCopy program;
  const std::string out = program.File("clients.dbf");
  const std::string in = CopiedTo(program, kExamples, "clients.csv");
  RunResult r =
      program.Run({in, out, CopiedTo(program, kExamples, "clients_structure.csv")});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out, "Reading structure description\nOpening " + in + "...\n"
                       "***Warning: Field not found in input CSV file: Source\n"
                       "Reading file...\nProcessed total: 4\nFinished\n");

  RunResult read = RunProgram(kPython, {"-c", kReader, out});
  ASSERT_EQ(read.status, 0) << read.err;
  EXPECT_EQ(read.out,
            "4 ID:C:6 NAME:C:40 CITY:C:30 COMPANY:C:40 BORN:D:8 JOINED:D:8 SOURCE:C:10\n"
            "1|Иванов Иван|МОСКВА|Рога и копыта; ООО|19850412|20200115|CRM\n"
            "2|Петрова Анна|САНКТ-ПЕТЕРБУРГ|\"Вектор\" АО|19900703|20210301|CRM\n"
            "3|John Smith|LONDON|Acme Ltd|19781103|20190630|CRM\n"
            "4|Сидорова Ёлка|ЁЛКИНО||19000000|19000000|CRM\n");
}

// Each value with its Python type, so that numbers are seen to arrive as numbers.
constexpr char kTypedReader[] = R"(
import sys
from dbfread import DBF
table = DBF(sys.argv[1], encoding='cp866')
print(table.header.numrecords,
      ' '.join('%s:%s:%d.%d' % (f.name, f.type, f.length, f.decimal_count) for f in table.fields))
for record in table:
    print('|'.join('%s %s' % (type(v).__name__, v) for v in record.values()))
)";

TEST(Example, NumbersAndLogicalValuesReadBackAsSuch) {
  ASSERT_EQ(RunProgram(kPython, {"-c", "import dbfread"}).status, 0)
      << "python3-dbfread is not installed (.ci/run installs it)";
  ProgramCopy program;
  const std::string out = program.File("payments.dbf");
  const std::string in = CopiedTo(program, kNumbers, "payments.csv");
  RunResult r = program.Run({in, out, CopiedTo(program, kNumbers, "payments_structure.csv")});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out, "Reading structure description\nOpening " + in + "...\n"
                       "***Warning: Field not found in input CSV file: Checked\n"
                       "Reading file...\n"
                       "***Warning: Line [6] Field PAID: not a logical value: \xAC\xAE\xA6\xA5\xE2\n"
                       "***Warning: Field PAID: 1 value not a logical value, written as ? (first at line 6)\n"
                       "Processed total: 5\nFinished\n");

  RunResult read = RunProgram(kPython, {"-c", kTypedReader, out});
  ASSERT_EQ(read.status, 0) << read.err;
  EXPECT_EQ(read.out,
            "5 PAYER:C:20.0 AMOUNT:N:15.2 PAID:L:1.0 ITEMS:N:4.0 CHECKED:L:1.0\n"
            "str Иванов|float 1234.56|bool True|int 3|bool False\n"
            "str Smith|float 1234.5|bool True|int 12|bool False\n"
            "str Петрова|float -0.5|bool False|int 0|bool False\n"
            "str Unknown|NoneType None|NoneType None|NoneType None|bool False\n"
            "str Сидоров|float 2.68|NoneType None|int 100|bool False\n");
}

}  // namespace
}  // namespace velkorin::test
