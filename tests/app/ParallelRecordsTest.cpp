// The record loop on several threads gives what the one-thread loop gives, byte for byte, with
// block boundaries anywhere: inside a value that spans lines, at a --strict stop, among many
// warnings. Each case runs with one thread and with workers and tiny blocks; every run must give
// the same literal output.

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
