// --append run end to end: records added after the counted records of a table this program
// made (with its 0x1A, without it, behind a crashed writer's tail), a missing table created, and
// every refusal (structure, table, memo file, code page) and --strict stopping a memo append
// leaving the files byte for byte as they were.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "RunProgram.h"

namespace velkorin::test {
namespace {

constexpr char kStructure[] =
    "NameCSV;NameDBF;Type;Size\nName;NAME;C;5\nBorn;BORN;D;8\nSum;SUM;N;4.1\n";

// NAME C 5, BORN D 8, SUM N 4.1: a header of 129 bytes, records of 18; the date bytes zeroed.
constexpr char kHeaderOfOne[] =
    "03 000000 01000000 8100 1200 0000000000000000000000000000000000000000"
    "4e414d4500000000000000 43 01000000 05 00 0000000000000000000000000000"
    "424f524e00000000000000 44 06000000 08 00 0000000000000000000000000000"
    "53554d0000000000000000 4e 0e000000 04 01 0000000000000000000000000000"
    "0d";
constexpr char kAnn[] = "20 416e6e0000 3230313130323031 20312e35";
constexpr char kBob[] = "20 426f620000 3230313230333032 31322e30";
constexpr char kCid[] = "20 4369640000 3230313330343033 20302e35";

std::string ErrorLine(std::string_view message) {
  return "***ERROR: Exception: " + std::string(message) + "\n";
}

class Append : public ::testing::Test {
 protected:
  void Write(std::string_view name, std::string_view bytes) { WriteFile(program_.File(name), bytes); }
  std::string Read(std::string_view name) { return ReadFile(program_.File(name)); }
  std::string Start() {
    return "Reading structure description\nOpening " + program_.File("in.csv") + "...\n";
  }
  std::string Success(int total) {
    return Start() + "Reading file...\nProcessed total: " + std::to_string(total) + "\nFinished\n";
  }
  RunResult Run(std::string_view input, std::string_view structure,
                std::vector<std::string> options = {"--append"}) {
    Write("in.csv", input);
    Write("s.csv", structure);
    options.insert(options.end(), {"in.csv", "out.dbf", "s.csv"});
    return program_.Run(options);
  }
  // The table of one record (Ann) as this program makes it.
  std::string MadeTable() {
    RunResult r = Run("Name;Born;Sum\nAnn;20110201;1.5\n", kStructure, {});
    EXPECT_EQ(r.out, Success(1));
    return Read("out.dbf");
  }
  // The output with the header's date bytes zeroed.
  std::string Dbf() {
    std::string bytes = Read("out.dbf");
    if (bytes.size() >= 4) bytes[1] = bytes[2] = bytes[3] = 0;
    return bytes;
  }
  ProgramCopy program_;
};

TEST_F(Append, AddsAfterTheCountedRecordsWhateverFollowsThem) {
  const std::string made = MadeTable();
  ASSERT_EQ(made.substr(4), Hex(kHeaderOfOne).substr(4) + Hex(kAnn) + "\x1a");
  const struct {
    const char* what;
    std::string table;
  } cases[] = {
      {"ended by 0x1A", made},
      {"without 0x1A", made.substr(0, made.size() - 1)},
      // A writer killed part-way: half a record and more past what its header counts.
      {"a crashed writer's tail", made.substr(0, made.size() - 1) + Hex(kBob).substr(0, 7)},
      {"a tail longer than the new records", made + std::string(100, 'x')},
  };
  for (const auto& c : cases) {
    Write("out.dbf", c.table);
    RunResult r = Run("Name;Born;Sum\nBob;20120302;12\nCid;20130403;.5\n", kStructure);
    EXPECT_EQ(r.out, Success(2)) << c.what;
    EXPECT_EQ(r.status, 0) << c.what;
    std::string expected = Hex(kHeaderOfOne);
    expected[4] = 3;
    EXPECT_EQ(Dbf(), expected + Hex(kAnn) + Hex(kBob) + Hex(kCid) + "\x1a") << c.what;
  }
}

TEST_F(Append, AMissingTableIsCreatedAsWithoutTheOption) {
  RunResult r = Run("Name;Born;Sum\nAnn;20110201;1.5\n", kStructure);
  EXPECT_EQ(r.out, Success(1));
  EXPECT_EQ(Dbf(), Hex(kHeaderOfOne) + Hex(kAnn) + "\x1a");
}

TEST_F(Append, AStructureThatDiffersLeavesTheTableAsItWas) {
  const std::string made = MadeTable();
  const struct {
    const char* structure;
    const char* message;
  } cases[] = {
      {"NameCSV;NameDBF;Type;Size\nName;NAME;C;5\nBorn;BORN;D;8\n", "field count"},
      {"NameCSV;NameDBF;Type;Size\nName;NAME;C;5\nBorn;BORN;D;8\nSum;SUM;N;4.1\nSum;X;C;1\n",
       "field count"},
      {"NameCSV;NameDBF;Type;Size\nName;NAMES;C;5\nBorn;BORN;D;8\nSum;SUM;N;4.1\n", "field 1"},
      {"NameCSV;NameDBF;Type;Size\nName;NAME;C;6\nBorn;BORN;D;8\nSum;SUM;N;4.1\n", "field 1"},
      {"NameCSV;NameDBF;Type;Size\nName;NAME;C;5\nBorn;BORN;C;8\nSum;SUM;N;4.1\n", "field 2"},
      {"NameCSV;NameDBF;Type;Size\nName;NAME;C;5\nBorn;BORN;D;8\nSum;SUM;N;4.2\n", "field 3"},
      {"NameCSV;NameDBF;Type;Size\nName;NAME;C;5\nSum;SUM;N;4.1\nBorn;BORN;D;8\n", "field 2"},
  };
  for (const auto& c : cases) {
    RunResult r = Run("Name;Born;Sum\nBob;20120302;12\n", c.structure);
    EXPECT_EQ(r.out, Start() + ErrorLine(std::string("Structure does not match DBF file: ") +
                                         c.message))
        << c.structure;
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(Read("out.dbf"), made) << c.structure;
  }
  // Names compare without regard to ASCII case, as the field list does.
  RunResult r = Run("Name;Born;Sum\nBob;20120302;12\n",
                    "NameCSV;NameDBF;Type;Size\nName;name;C;5\nBorn;Born;D;8\nSum;SUM;N;4.1\n");
  EXPECT_EQ(r.out, Success(1));
}

TEST_F(Append, WhatIsNoDbaseIIITableIsRefusedUntouched) {
  const std::string made = MadeTable();
  auto with = [&made](size_t at, std::string_view bytes) {
    std::string table = made;
    table.replace(at, bytes.size(), bytes);
    return table;
  };
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"text", "old"},
      {"empty", ""},
      {"a bare header", made.substr(0, 32)},
      {"dBASE IV", with(0, "\x04")},
      {"header length off by one", with(8, "\x82")},
      {"header length not a whole field", with(8, "\x90")},
      {"record length", with(10, "\x13")},
      {"no terminator", with(128, "\x20")},
      {"fewer records than counted", made.substr(0, 129 + 17)},
      {"more records counted", with(4, "\x02")},
  };
  for (const auto& c : cases) {
    Write("out.dbf", c.bytes);
    RunResult r = Run("Name;Born;Sum\nBob;20120302;12\n", kStructure);
    EXPECT_EQ(r.out, Start() + ErrorLine("Not a dBASE III table: " + program_.File("out.dbf")))
        << c.what;
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(Read("out.dbf"), c.bytes) << c.what;
  }
}

TEST_F(Append, AMemoTableWithoutItsMemoFileIsRefusedUntouched) {
  // The table of one record (Ann) with a memo, as this program makes it.
  const char structure[] = "NameCSV;NameDBF;Type;Size\nName;NAME;C;5\nNote;NOTE;M;\n";
  ASSERT_EQ(Run("Name;Note\nAnn;Hello\n", structure, {}).out, Success(1));
  const std::string table = Read("out.dbf");
  ASSERT_EQ(table[0], '\x83');
  const std::string memos = Read("out.dbt");
  ASSERT_EQ(memos.size(), 1024u);

  std::filesystem::remove(program_.File("out.dbt"));
  RunResult r = Run("Name;Note\nBob;Hi\n", structure);
  EXPECT_EQ(r.out, Start() + ErrorLine("Memo file not found: " + program_.File("out.dbt")));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(Read("out.dbf"), table);
  EXPECT_FALSE(std::filesystem::exists(program_.File("out.dbt")));

  // What is no memo file makes the table none.
  std::string pastTheEnd = memos;
  pastTheEnd[0] = '\x03';
  for (const std::string& bytes : {memos.substr(0, 511), pastTheEnd}) {
    Write("out.dbt", bytes);
    r = Run("Name;Note\nBob;Hi\n", structure);
    EXPECT_EQ(r.out, Start() + ErrorLine("Not a dBASE III table: " + program_.File("out.dbf")));
    EXPECT_EQ(Read("out.dbf"), table);
    EXPECT_EQ(Read("out.dbt"), bytes);
  }
}

TEST_F(Append, StrictStoppingAMemoAppendLeavesBothFilesAsTheyWere) {
  const char structure[] = "NameCSV;NameDBF;Type;Size\nName;NAME;C;5\nNote;NOTE;M;\n";
  ASSERT_EQ(Run("Name;Note\nAnn;Hello\n", structure, {}).out, Success(1));
  const std::string table = Read("out.dbf");
  const std::string memos = Read("out.dbt");
  // Bob's memo is too long to wait in the memo buffer: it is in the file when Roberta is cut.
  RunResult r = Run("Name;Note\nBob;" + std::string(300000, 'x') + "\nRoberta;Hi\n", structure,
                    {"--append", "--strict"});
  EXPECT_EQ(r.out, Start() + "Reading file...\n" +
                       ErrorLine("Line [3] Field NAME: value cut to 5 characters: Roberta"));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(Read("out.dbf"), table);
  EXPECT_TRUE(Read("out.dbt") == memos);
}

TEST_F(Append, TheCodePageMarkMustAgree) {
  const std::string made = MadeTable();  // unmarked: byte 29 is 0
  std::string marked = made;
  marked[29] = '\x57';  // another code page than the run's 866 (0x65)
  Write("out.dbf", marked);
  RunResult r = Run("Name;Born;Sum\nBob;20120302;12\n", kStructure, {"--append", "--mark-codepage"});
  EXPECT_EQ(r.out, Start() + ErrorLine("Code page of DBF file differs: " + program_.File("out.dbf")));
  EXPECT_EQ(Read("out.dbf"), marked);

  // Without the option any mark is kept as it is; with it, a zero byte stays zero and the same
  // page is welcome.
  for (const char mark : {'\x57', '\x00', '\x65'}) {
    std::string table = made;
    table[29] = mark;
    Write("out.dbf", table);
    r = Run("Name;Born;Sum\nBob;20120302;12\n", kStructure,
            mark == '\x57' ? std::vector<std::string>{"--append"}
                           : std::vector<std::string>{"--append", "--mark-codepage"});
    EXPECT_EQ(r.out, Success(1));
    std::string expected = Hex(kHeaderOfOne);
    expected[4] = 2;
    expected[29] = mark;
    EXPECT_EQ(Dbf(), expected + Hex(kAnn) + Hex(kBob) + "\x1a");
  }
}

TEST_F(Append, AFailingRunLeavesTheTableAsItWas) {
  const std::string made = MadeTable();
  // The second field has no column: the run ends after the table was opened and checked.
  RunResult r = Run("Name;Sum\nBob;12\n", kStructure);
  EXPECT_EQ(r.out, Start() + ErrorLine("Field not found in input CSV file: Born"));
  EXPECT_EQ(Read("out.dbf"), made);
}

}  // namespace
}  // namespace velkorin::test
