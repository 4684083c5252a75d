// The record loop on several threads gives what the one-thread loop gives, byte for byte, with
// block boundaries anywhere: inside a value that spans lines, at a --strict stop, among many
// warnings. Each case runs with one thread and with workers and tiny blocks; every run must give
// the same literal output.

#include <cstdint>
#include <string>
#include <vector>

#include "ConversionTest.h"

namespace velkorin::test {
namespace {

// How a case is run: the thread option and the block size the test setting forces (0: none).
struct Way {
  const char* threads;
  const char* blockLines;
};
constexpr Way kWays[] = {
    {"--threads=1", nullptr},
    {"--threads=2", "1"},
    {"--threads=2", "2"},
    {"--threads=3", "3"},
    {"--threads=4", "1"},  // more blocks in flight than workers: each commits others' blocks
    {"--threads=2", "4"},  // the --strict case's bad line in the middle of the first block
    {"--threads=2", nullptr},
};

class ParallelRecords : public ConversionTest {
 protected:
  // The usual run, the way given, with extra options before the names.
  RunResult ConvertWay(const Way& way, std::vector<std::string> options = {}) {
    RunOptions run;
    if (way.blockLines != nullptr)
      run.environment.push_back(std::string("VELKORIN_TEST_BLOCK_LINES=") + way.blockLines);
    options.insert(options.begin(), way.threads);
    options.insert(options.end(), {"in.csv", "out.dbf", "s.csv"});
    return Run(options, run);
  }
};

std::string WayName(const Way& way) {
  return std::string(way.threads) + " blocks of " + (way.blockLines ? way.blockLines : "usual");
}

TEST_F(ParallelRecords, ValuesThatSpanLinesCrossBlockBoundaries) {
  // Lines 1-2 and 4-6 are one record each; a boundary after every line falls inside them.
  Write("in.csv", "Name;Born\n\"A\nB\";20110201\nCc;20110202\n\"\n\nY\";20110203\nZz;20110204\n");
  Write("s.csv", kNameBorn);
  for (const Way& way : kWays) {
    SCOPED_TRACE(WayName(way));
    const RunResult r = ConvertWay(way);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(WithoutProgress(r.out), Success(7));
    EXPECT_EQ(Records(), Hex("20 41 0d0a 42 00 3230313130323031"
                             "20 4363 000000 3230313130323032"
                             "20 59 00000000 3230313130323033"
                             "20 5a7a 000000 3230313130323034"));
  }
}

TEST_F(ParallelRecords, StrictStopsInsideABlockKeepingTheRecordsBefore) {
  Write("in.csv", "Name;Born\nA1;20110201\nA2;20110202\nA3;x3\nA4;20110204\nA5;20110205\n");
  Write("s.csv", kNameBorn);
  for (const Way& way : kWays) {
    SCOPED_TRACE(WayName(way));
    const RunResult r = ConvertWay(way, {"--strict"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(WithoutProgress(r.out),
              "Reading structure description\n" + Opening() + "Reading file...\n" +
                  ErrorLine("Exception", "Line [4] Field BORN: not a date: x3"));
    EXPECT_EQ(Records(), Hex("20 4131 000000 3230313130323031 20 4132 000000 3230313130323032"));
  }
}

TEST_F(ParallelRecords, ManyWarningsComeInLineOrder) {
  // Every line but every seventh has a date that is none: a warning each, in line order, then
  // the report; lines skipped and lines with lacks between them.
  std::string input = "Name;Born\n";
  std::string warnings;
  std::string records;
  for (int i = 1; i <= 200; ++i) {
    const std::string name = "N" + std::to_string(i % 1000);
    if (i % 7 == 0) {
      input += name + ";20110201\n";
      records += " " + name + std::string(5 - name.size(), ' ') + "20110201";
    } else {
      input += name + ";bad" + std::to_string(i) + "\n";
      warnings += "***Warning: Line [" + std::to_string(i + 1) + "] Field BORN: not a date: bad" +
                  std::to_string(i) + "\n";
      records += " " + name + std::string(5 - name.size(), ' ') + "        ";
    }
  }
  Write("in.csv", input);
  Write("s.csv", kNameBorn);
  for (const Way& way : kWays) {
    SCOPED_TRACE(WayName(way));
    const RunResult r = ConvertWay(way, {"--blank-fill"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(WithoutProgress(r.out),
              "Reading structure description\n" + Opening() + "Reading file...\n" + warnings +
                  "***Warning: Field BORN: 172 values not a date, written as blanks "
                  "(first at line 2)\n"
                  "Processed total: 200\nFinished\n");
    EXPECT_EQ(Records(), records);
  }
}

// The memo file of the texts given, each in whole blocks, after its header naming the block
// after them.
std::string MemoFile(const std::vector<std::string>& texts) {
  std::string blocks;
  for (const std::string& text : texts) {
    blocks += text + "\x1a\x1a";
    blocks.resize((blocks.size() + 511) / 512 * 512, '\0');
  }
  const uint32_t next = static_cast<uint32_t>(1 + blocks.size() / 512);
  std::string header(512, '\0');
  for (int i = 0; i < 4; ++i) header[i] = static_cast<char>(next >> (8 * i) & 0xff);
  header[16] = 3;
  return header + blocks;
}

TEST_F(ParallelRecords, MemosOnBothSidesOfBlockBoundariesReachTheMemoFileInRecordOrder) {
  // Two memo fields, NOTE fed twice (its later value is the one it names; the earlier text is in
  // the memo file all the same); values that span two and three lines; a memo of two blocks;
  // records without memos between.
  const std::string y600(600, 'y');
  Write("in.csv", "Id;Note;Loud;Note\n1;a1;b1;c1\n2;\"x\ny\";;\n3;;\"q\";\n4;" + y600 +
                      ";;z\n5;;;\n6;\"p\n\nr\";s;\n");
  Write("s.csv",
        "NameCSV;NameDBF;Type;Size;Default;Convert\nId;ID;N;2;;\nNote;NOTE;M;;;\n"
        "Loud;LOUD;M;;;UPCASE\n");
  const std::string header =
      Hex("83 000000 06000000 8100 1700 0000000000000000000000000000000000000000"
          "49440000000000000000 00 4e 01000000 02 00 0000000000000000000000000000"
          "4e4f5445000000000000 00 4d 03000000 0a 00 0000000000000000000000000000"
          "4c4f5544000000000000 00 4d 0d000000 0a 00 0000000000000000000000000000"
          "0d");
  const std::string records =
      "  1         3         2"
      "  2                    "
      "  3                   5"
      "  4         8          "
      "  5                    "
      "  6                  10";
  const std::string memos =
      MemoFile({"a1", "B1", "c1", "x\r\ny", "Q", y600, "z", "p\r\n\r\nr", "S"});
  for (const Way& way : kWays) {
    SCOPED_TRACE(WayName(way));
    const RunResult r = ConvertWay(way);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(WithoutProgress(r.out), Success(9));
    EXPECT_EQ(Dbf(), header + records + "\x1a");
    EXPECT_EQ(Read("out.dbt"), memos);
  }
}

TEST_F(ParallelRecords, ADefaultMemoOnEveryRecordOfLargeBlocks) {
  // A virtual memo field's default of 300 bytes on 5,000 records: the usual blocks of a few
  // thousand lines gather more memo text than a block keeps in flight, and the writer's thread
  // converts the rest of such a block itself.
  const std::string fixed(300, 'f');
  std::string input = "Id;Other\n";
  std::string records;
  std::vector<std::string> texts;
  for (int i = 1; i <= 5000; ++i) {
    const std::string id = std::to_string(i);
    input += id + ";o\n";
    // The record's memo takes block i.
    records += " " + std::string(4 - id.size(), ' ') + id + std::string(10 - id.size(), ' ') + id;
    texts.push_back(fixed);
  }
  Write("in.csv", input);
  Write("s.csv", "NameCSV;NameDBF;Type;Size;Default;Convert\nId;ID;N;4;;\nExtra;EXTRA;M;;" +
                     fixed + ";VIRTUAL\n");
  const std::string memos = MemoFile(texts);
  for (const Way& way : kWays) {
    SCOPED_TRACE(WayName(way));
    const RunResult r = ConvertWay(way);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(WithoutProgress(r.out),
              "Reading structure description\n" + Opening() +
                  "***Warning: Field not found in input CSV file: Extra\n"
                  "Reading file...\nProcessed total: 5000\nFinished\n");
    const std::string dbf = Dbf();
    EXPECT_EQ(dbf.substr(97), records + "\x1a");
    EXPECT_TRUE(Read("out.dbt") == memos);  // (not printed: 2.5 MB)
  }
}

TEST_F(ParallelRecords, ThreadCountsOtherThanWholeNumbersFromOneAreRefused) {
  Write("in.csv", "Name;Born\nA1;20110201\n");
  Write("s.csv", kNameBorn);
  for (const char* value : {"0", "-1", "two", "", "2x", "99999999999"}) {
    SCOPED_TRACE(value);
    const RunResult r = Run({std::string("--threads=") + value, "in.csv", "out.dbf", "s.csv"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, ErrorLine("Exception", std::string("Invalid number of threads: ") + value));
  }
}

}  // namespace
}  // namespace velkorin::test
