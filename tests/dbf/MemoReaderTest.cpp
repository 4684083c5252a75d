// Memo files read back by the readers people use, dbfread and python-dbf, beside a table built
// here byte by byte (version 0x83, one memo field). A reader that is missing fails the test.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestSupport.h"
#include "app/RunProgram.h"
#include "dbf/MemoFile.h"

namespace velkorin {
namespace {

using test::RunProgram;
using test::RunResult;
using test::TempDir;
using test::WriteFile;

constexpr char kPython[] = "/usr/bin/python3";

// The texts in the OEM code page 866: the last is "Привет, мир".
const std::vector<std::string> kTexts = {
    "Hello",
    std::string(510, 'a'),
    std::string(511, 'b'),
    std::string(512, 'c'),
    "line 1\r\nline 2",
    std::string(2000, 'd'),
    "\x8f\xe0\xa8\xa2\xa5\xe2, \xac\xa8\xe0",
};

// A table with one memo field NOTES (M, width 10) whose records name the blocks given.
std::string Table(const std::vector<uint32_t>& blocks) {
  std::string out;
  out += std::string("\x83\x7e\x0c\x10", 4);                       // version 0x83, 2026-12-16
  out += static_cast<char>(blocks.size());                         // record count (< 256)
  out += std::string(3, '\0');
  out += std::string("\x41\x00\x0b\x00", 4);                        // header 65, record 11 bytes
  out += std::string(20, '\0');
  out += std::string("NOTES\0\0\0\0\0\0M\0\0\0\0\x0a\0", 18) + std::string(14, '\0');
  out += '\x0d';
  for (uint32_t block : blocks) {
    std::string number = std::to_string(block);
    out += ' ' + std::string(10 - number.size(), ' ') + number;
  }
  out += '\x1a';
  return out;
}

// Each memo as the reader returns it: repr() of short texts, "'x' * n" for a run of one letter.
constexpr char kShow[] = R"(
def show(v):
    if len(v) > 100 and v == v[0] * len(v):
        return '%r * %d' % (v[0], len(v))
    return repr(v)
)";

class MemoReaders : public ::testing::Test {
 protected:
  void SetUp() override {
    TMyMemoFile memo(dir_.File("t.dbt"));
    std::vector<uint32_t> blocks;
    for (const std::string& text : kTexts) blocks.push_back(memo.Append(text));
    memo.Close();
    WriteFile(dir_.File("t.dbf"), Table(blocks));
  }
  TempDir dir_;
};

constexpr char kExpected[] =
    "'Hello'\n"
    "'a' * 510\n"
    "'b' * 511\n"
    "'c' * 512\n"
    "'line 1\\r\\nline 2'\n"
    "'d' * 2000\n"
    "'Привет, мир'\n";

TEST_F(MemoReaders, Dbfread) {
  ASSERT_EQ(RunProgram(kPython, {"-c", "from dbfread import DBF"}).status, 0)
      << "python3-dbfread is not installed";
  RunResult read = RunProgram(kPython, {"-c", std::string(kShow) + R"(
import sys
from dbfread import DBF
for record in DBF(sys.argv[1], encoding='cp866'):
    print(show(record['NOTES']))
)", dir_.File("t.dbf")});
  ASSERT_EQ(read.status, 0) << read.err;
  EXPECT_EQ(read.out, kExpected);
}

TEST_F(MemoReaders, PythonDbf) {
  ASSERT_EQ(RunProgram(kPython, {"-c", "import dbf"}).status, 0) << "python3-dbf is not installed";
  RunResult read = RunProgram(kPython, {"-c", std::string(kShow) + R"(
import sys
import dbf
table = dbf.Table(sys.argv[1], codepage='cp866')
table.open()
for record in table:
    print(show(record.notes))
table.close()
)", dir_.File("t.dbf")});
  ASSERT_EQ(read.status, 0) << read.err;
  EXPECT_EQ(read.out, kExpected);
}

}  // namespace
}  // namespace velkorin
