// What the program does when the input is hostile, the output cannot be written, or the
// structure reaches the limits of the DBF format: one error line at most, exit status 1 with
// it, and a DBF file (when one was made) that is a valid table counting exactly its records.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "RunProgram.h"

namespace velkorin::test {
namespace {

constexpr char kNameBorn[] = "NameCSV;NameDBF;Type;Size\nName;NAME;C;5\nBorn;BORN;D;8\n";

std::string ErrorLine(std::string_view kind, std::string_view message) {
  return "***ERROR: " + std::string(kind) + ": " + std::string(message) + "\n";
}

// Columns C1..Cn for the input's header line, and a structure feeding the character field Fk
// of the given size from column Ck.
std::string Columns(int count) {
  std::string header;
  for (int k = 1; k <= count; ++k) header += "C" + std::to_string(k) + ";";
  return header + "\n";
}
std::string Structure(int count, std::string_view size) {
  std::string rows = "NameCSV;NameDBF;Type;Size\n";
  for (int k = 1; k <= count; ++k)
    rows += "C" + std::to_string(k) + ";F" + std::to_string(k) + ";C;" + std::string(size) + "\n";
  return rows;
}

class Fault : public ::testing::Test {
 protected:
  void Write(std::string_view name, std::string_view bytes) { WriteFile(program_.File(name), bytes); }
  std::string Read(std::string_view name) { return ReadFile(program_.File(name)); }
  RunResult Convert(std::string_view input, std::string_view structure) {
    Write("in.csv", input);
    Write("s.csv", structure);
    return program_.Run({"in.csv", "out.dbf", "s.csv"});
  }
  std::string Start() {
    return "Reading structure description\nOpening " + program_.File("in.csv") + "...\n";
  }
  std::string Success(int total) {
    return Start() + "Reading file...\nProcessed total: " + std::to_string(total) + "\nFinished\n";
  }
  // The output file, checked to end in 0x1A, with the header's date bytes zeroed.
  std::string Dbf() {
    std::string bytes = Read("out.dbf");
    EXPECT_GE(bytes.size(), 33u);
    if (bytes.size() < 33) return bytes;
    EXPECT_EQ(bytes[0], '\x03');
    EXPECT_EQ(bytes.back(), '\x1a');
    bytes[1] = bytes[2] = bytes[3] = 0;
    return bytes;
  }
  // Options that run the program in its own folder, where the relative names are.
  RunOptions InItsFolder() {
    RunOptions options;
    options.workingDir = program_.Dir().Path().string();
    return options;
  }
  ProgramCopy program_;
};

// ---- the output cannot be written ----

// Converts in.csv with s.csv, after the options given, against a file size limit of the given
// 512-byte blocks (/bin/sh counts ulimit -f in those); the program ignores SIGXFSZ, so the
// write fails.
RunResult RunUnderSizeLimit(const ProgramCopy& program, int blocks, std::string_view options = "") {
  RunOptions inItsFolder;
  inItsFolder.workingDir = program.Dir().Path().string();
  // The program's name as the script's $0: no quoting of the path in the script.
  return RunProgram("/bin/sh",
                    {"-c", "ulimit -f " + std::to_string(blocks) + "; exec \"$0\" " +
                               std::string(options) + " in.csv out.dbf s.csv",
                     program.Exe()},
                    inItsFolder);
}

// The same for 100,000 lines Ann;20110201.
RunResult ConvertUnderSizeLimit(const ProgramCopy& program, int blocks, std::string_view structure,
                                 std::string_view options = "") {
  std::string input = "Name;Born\n";
  for (int i = 0; i < 200000; ++i) input += "Ann;20110201\n";
  WriteFile(program.File("in.csv"), input);
  WriteFile(program.File("s.csv"), structure);
  return RunUnderSizeLimit(program, blocks, options);
}

// The environment that preloads tests/app/FaultShim.cpp into the program, after the
// sanitizer's runtime when this build has one (that runtime must be loaded first), plus the
// shim's settings.
RunOptions WithFaults(std::vector<std::string> settings) {
  // The loader parts LD_PRELOAD at blanks and colons, which the build folder's path may hold:
  // the shim is preloaded from a copy in a temporary folder of its own.
  static const TempDir shimDir;
  static const std::string shim = [] {
    const std::string copy = shimDir.File("fault-shim.so");
    std::filesystem::copy_file(VELKORIN_FAULT_SHIM, copy);
    return copy;
  }();
  std::string preload = shim;
  std::ifstream maps("/proc/self/maps");
  for (std::string line; std::getline(maps, line);) {
    const size_t path = line.find('/');
    if (path != std::string::npos && line.find("/libasan.so", path) != std::string::npos) {
      preload = line.substr(path) + ":" + preload;
      break;
    }
  }
  settings.push_back("LD_PRELOAD=" + preload);
  return WithEnvironment(std::move(settings));
}

TEST_F(Fault, EachWriteFailsInTurn) {
  // Two fields and two records take nine writes: the structure of one field (header, descriptor
  // and terminator, header), the same for two fields, the records, the release's header and
  // the end-of-file byte. Each fails once in turn (EIO); the file is always a valid table of
  // the fields and records written before the failure, and a failed header or end-of-file byte
  // goes in at the second try. A file that never got its first field is removed.
  Write("in.csv", "Name;Born\nAnn;20110201\nBob;20110202\n");
  Write("s.csv", kNameBorn);
  const std::string noFile;
  const std::string oneField =
      Hex("03 000000 00000000 4100 0600 0000000000000000000000000000000000000000"
          "4e414d45000000000000 00 43 01000000 05 00 0000000000000000000000000000"
          "0d 1a");
  const std::string twoFields =
      "4e414d45000000000000 00 43 01000000 05 00 0000000000000000000000000000"
      "424f524e000000000000 00 44 06000000 08 00 0000000000000000000000000000"
      "0d";
  const std::string noRecords =
      Hex("03 000000 00000000 6100 0e00 0000000000000000000000000000000000000000" + twoFields +
          "1a");
  const std::string both =
      Hex("03 000000 02000000 6100 0e00 0000000000000000000000000000000000000000" + twoFields +
          "20 416e6e0000 3230313130323031 20 426f620000 3230313130323032 1a");
  const std::string failed = ErrorLine("EWriteError", "Stream write error");
  const struct {
    int write;
    std::string out;
    std::string dbf;
  } cases[] = {
      {1, Start() + failed, noFile},      {2, Start() + failed, noFile},
      {3, Start() + failed, noFile},      {4, Start() + failed, oneField},
      {5, Start() + failed, oneField},    {6, Start() + failed, oneField},
      {7, Success(2) + failed, noRecords}, {8, Success(2) + failed, both},
      {9, Success(2) + failed, both},     {10, Success(2), both},  // there is no tenth
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("write " + std::to_string(c.write) + " fails");
    RunResult r = program_.Run({"in.csv", "out.dbf", "s.csv"},
                               WithFaults({"FAULT_WRITE_FILE=" + program_.File("out.dbf"),
                                           "FAULT_WRITE_AT=" + std::to_string(c.write)}));
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, c.out == Success(2) ? 0 : 1);
    if (c.dbf.empty()) {
      EXPECT_FALSE(std::filesystem::exists(program_.File("out.dbf")));
    } else {
      EXPECT_EQ(Dbf(), c.dbf);
    }
  }
}

// A memo table for the failures below: 3,000 records of a 100-byte text and a memo of one block,
// and in their middle one memo of 300 KiB, too long for the memo file's write buffer; both files
// take several writes of their buffers.
void WriteMemoTable(const ProgramCopy& program) {
  std::string input = "Name;Note\n";
  for (int i = 0; i < 3000; ++i) {
    const std::string note = i == 1500 ? std::string(300 * 1024, 'L') : std::string(200, 'n');
    input += "R" + std::to_string(i) + ";" + note + "\n";
  }
  WriteFile(program.File("in.csv"), input);
  WriteFile(program.File("s.csv"), "NameCSV;NameDBF;Type;Size\nName;NAME;C;100\nNote;NOTE;M;\n");
}

// What a run left: status, console (without progress lines), both files ("-" for none).
struct RunLeft {
  int status;
  std::string out;
  std::string dbf;
  std::string dbt;
  bool progress;  // it printed a progress line, whose header write is one of the writes counted
  bool operator==(const RunLeft&) const = default;
};

RunLeft LeftBy(const ProgramCopy& program, const RunResult& r) {
  auto read = [&program](std::string_view name) {
    return std::filesystem::exists(program.File(name)) ? ReadFile(program.File(name))
                                                        : std::string("-");
  };
  RunLeft left{r.status, WithoutProgress(r.out), read("out.dbf"), read("out.dbt"),
               r.out.find("...processing line ") != std::string::npos};
  if (left.dbf.size() > 4) left.dbf[1] = left.dbf[2] = left.dbf[3] = 0;  // the date
  return left;
}

TEST_F(Fault, EachWriteOfAMemoTableFailsInTurnAsWithOneThread) {
  // Each write to the table, then each write to the memo file, fails once in turn: with two
  // workers and blocks of three lines the run leaves the console and both files byte for byte
  // as the one-thread loop leaves them. The write after the last is no failure.
  WriteMemoTable(program_);
  for (const char* file : {"out.dbf", "out.dbt"}) {
    int failures = 0;
    for (int write = 1;; ++write) {
      SCOPED_TRACE(std::string(file) + " write " + std::to_string(write) + " fails");
      auto run = [&](const char* threads) {
        std::filesystem::remove(program_.File("out.dbf"));
        std::filesystem::remove(program_.File("out.dbt"));
        RunOptions faults = WithFaults({"FAULT_WRITE_FILE=" + program_.File(file),
                                        "FAULT_WRITE_AT=" + std::to_string(write),
                                        "VELKORIN_TEST_BLOCK_LINES=3"});
        return LeftBy(program_, program_.Run({threads, "in.csv", "out.dbf", "s.csv"}, faults));
      };
      const RunLeft one = run("--threads=1");
      const RunLeft two = run("--threads=2");
      // A run slow enough to print progress lines wrote the header in between: its Nth write is
      // another one than the other run's, and there is nothing to compare.
      if (one.progress || two.progress) {
        if (one.status == 0 && two.status == 0) break;
        ++failures;
        ASSERT_LT(write, 100);
        continue;
      }
      EXPECT_EQ(two.status, one.status);
      EXPECT_EQ(two.out, one.out);
      EXPECT_TRUE(two.dbf == one.dbf);  // (not printed: 330 KB)
      EXPECT_TRUE(two.dbt == one.dbt);  // (not printed: 1.8 MB)
      if (one.status == 0) break;
      EXPECT_EQ(one.out.substr(one.out.rfind("***")),
                ErrorLine("EWriteError", "Stream write error"));
      ++failures;
      ASSERT_LT(write, 100);
    }
    // Both files are written in several pieces: the header and structure, the buffers, the
    // release.
    EXPECT_GE(failures, 6) << file;
  }
}

TEST_F(Fault, FileSizeLimitsOnAMemoTableAsWithOneThread) {
  // The size limit (in 512-byte blocks) cuts writes short, to the table or to the memo file,
  // which grows faster: the run with two workers leaves what the one-thread loop leaves.
  WriteMemoTable(program_);
  for (const int blocks : {1, 2, 300, 511, 512, 513, 1200, 1800, 3000, 3600, 5000}) {
    SCOPED_TRACE(std::to_string(blocks) + " blocks");
    auto run = [&](const char* threads) {
      std::filesystem::remove(program_.File("out.dbf"));
      std::filesystem::remove(program_.File("out.dbt"));
      return LeftBy(program_, RunUnderSizeLimit(program_, blocks, threads));
    };
    const RunLeft one = run("--threads=1");
    const RunLeft two = run("--threads=2");
    EXPECT_EQ(two.status, one.status);
    EXPECT_EQ(two.out, one.out);
    EXPECT_TRUE(two.dbf == one.dbf);
    EXPECT_TRUE(two.dbt == one.dbt);
  }
}

TEST_F(Fault, FailedCloseEndsWithTheErrorLine) {
  // Every byte was written, but the system could not close the file: the run fails with the
  // error line last.
  Write("in.csv", "Name;Born\nAnn;20110201\n");
  Write("s.csv", kNameBorn);
  RunResult r = program_.Run({"in.csv", "out.dbf", "s.csv"},
                             WithFaults({"FAULT_WRITE_FILE=" + program_.File("out.dbf"),
                                         "FAULT_CLOSE=1"}));
  EXPECT_EQ(r.out, Success(1) + ErrorLine("EWriteError", "Stream write error"));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(Dbf().substr(4, 4), Hex("01000000"));
}

TEST_F(Fault, FileSizeLimitDuringTheFieldLayout) {
  // 1,024 bytes take the structure of 30 fields (993 bytes) but not that of 31 (1,025): the
  // file goes back to the 30 fields, their terminator and the end-of-file byte.
  Write("in.csv", Columns(40));
  Write("s.csv", Structure(40, "2"));
  RunResult r = RunUnderSizeLimit(program_, 2);
  EXPECT_EQ(r.out, Start() + ErrorLine("EWriteError", "Stream write error"));
  EXPECT_EQ(r.status, 1);
  std::string bytes = Dbf();
  ASSERT_EQ(bytes.size(), 994u);
  EXPECT_EQ(bytes.substr(4, 8), Hex("00000000 e103 3d00"));  // header 993, record 61
  EXPECT_EQ(bytes.substr(32 * 30, 34),
            Hex("4633300000000000000000 43 3b000000 02 00 0000000000000000000000000000 0d 1a"));
}

TEST_F(Fault, FileSizeLimitInTheMiddleOfTheRecords) {
  // 1 MiB: 74,891 whole records of 14 bytes fit behind the 97-byte header, and 0x1A after them.
  RunResult r = ConvertUnderSizeLimit(program_, 2048, kNameBorn);
  EXPECT_EQ(WithoutProgress(r.out),
            Start() + "Reading file...\n" + ErrorLine("EWriteError", "Stream write error"));
  EXPECT_EQ(r.status, 1);
  std::string bytes = Dbf();
  ASSERT_EQ(bytes.size(), 1048572u);  // 97 + 74,891 x 14 + 1
  EXPECT_EQ(bytes.substr(4, 8), Hex("8b240100 6100 0e00"));
  EXPECT_EQ(bytes[96], '\x0d');
  EXPECT_EQ(bytes.substr(1048571 - 14, 14), Hex("20 416e6e0000 3230313130323031"));
}

TEST_F(Fault, FileCutShortByAFailedWriteKeepsItsCodePageMark) {
  RunResult r = ConvertUnderSizeLimit(program_, 2048, kNameBorn, "--mark-codepage");
  EXPECT_EQ(WithoutProgress(r.out),
            Start() + "Reading file...\n" + ErrorLine("EWriteError", "Stream write error"));
  std::string bytes = Dbf();
  ASSERT_EQ(bytes.size(), 1048572u);
  EXPECT_EQ(bytes.substr(4, 28), Hex("8b240100 6100 0e00 0000000000000000000000000000000000 65 0000"));
}

TEST_F(Fault, FileSizeLimitAtARecordsEnd) {
  // 2,051 blocks are 97 + 70,001 x 15 bytes exactly: the last record gives way to the 0x1A.
  RunResult r = ConvertUnderSizeLimit(program_, 2051,
                                      "NameCSV;NameDBF;Type;Size\nName;NAME;C;6\nBorn;BORN;D;8\n");
  EXPECT_EQ(WithoutProgress(r.out),
            Start() + "Reading file...\n" + ErrorLine("EWriteError", "Stream write error"));
  EXPECT_EQ(r.status, 1);
  std::string bytes = Dbf();
  ASSERT_EQ(bytes.size(), 1050098u);  // 97 + 70,000 x 15 + 1
  EXPECT_EQ(bytes.substr(4, 8), Hex("70110100 6100 0f00"));
  EXPECT_EQ(bytes.substr(1050097 - 15, 15), Hex("20 416e6e000000 3230313130323031"));
}

TEST_F(Fault, NoUnicodeCasingTables) {
  // Without the C.UTF-8 locale only ASCII letters could be cased: the setting is refused.
  Write("in.csv", "Name;Born\n");
  Write("s.csv", kNameBorn);
  RunResult r =
      program_.Run({"in.csv", "out.dbf", "s.csv"}, WithFaults({"FAULT_NO_UTF8_LOCALE=1"}));
  EXPECT_EQ(r.out, ErrorLine("Exception", "Unsupported code page setting: 1251,866"));
  EXPECT_EQ(r.status, 1);
}

// ---- what an ordinary user may not replace ----

constexpr char kNotTested[] =
    "*** NOT TESTED: running as root, and root could not become the ordinary user 65534 ***";

TEST_F(Fault, ReadOnlyOutputIsKept) {
  // The user's own file without the right to write it: not removed, not written.
  Write("in.csv", "Name;Born\nAnn;20110201\n");
  Write("s.csv", kNameBorn);
  Write("out.dbf", "old");
  std::filesystem::permissions(program_.File("out.dbf"), std::filesystem::perms::owner_read |
                                                             std::filesystem::perms::group_read |
                                                             std::filesystem::perms::others_read);
  GiveToOrdinaryUser(program_.Dir().Path());
  RunResult r = RunAsOrdinaryUser(program_.Exe(), {"in.csv", "out.dbf", "s.csv"}, InItsFolder());
  if (r.status == -2) GTEST_SKIP() << kNotTested;
  EXPECT_EQ(r.out, Start() + ErrorLine("Exception", "Unable to create DBF file"));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(Read("out.dbf"), "old");
}

TEST_F(Fault, LinkToAFolderIsAFolder) {
  namespace fs = std::filesystem;
  Write("in.csv", "Name;Born\n");
  Write("s.csv", kNameBorn);
  fs::create_directory(program_.File("adir"));
  Write("adir/keep", "keep");
  fs::create_directory_symlink("adir", program_.File("out.dbf"));
  GiveToOrdinaryUser(program_.Dir().Path());
  RunResult r = RunAsOrdinaryUser(program_.Exe(), {"in.csv", "out.dbf", "s.csv"}, InItsFolder());
  if (r.status == -2) GTEST_SKIP() << kNotTested;
  EXPECT_EQ(r.out, Start() + ErrorLine("Exception", "Unable to create DBF file"));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(fs::read_symlink(program_.File("out.dbf")), "adir");
  EXPECT_EQ(Read("adir/keep"), "keep");

  // A link to a file goes as a link: the new table takes its place, the target stays.
  fs::remove(program_.File("out.dbf"));
  Write("target.dbf", "keep");
  fs::create_symlink("target.dbf", program_.File("out.dbf"));
  GiveToOrdinaryUser(program_.Dir().Path());
  r = RunAsOrdinaryUser(program_.Exe(), {"in.csv", "out.dbf", "s.csv"}, InItsFolder());
  EXPECT_EQ(r.out, Success(0));
  EXPECT_FALSE(fs::is_symlink(program_.File("out.dbf")));
  EXPECT_EQ(Dbf().size(), 98u);
  EXPECT_EQ(Read("target.dbf"), "keep");
}

// ---- hostile input ----

TEST_F(Fault, InputThatIsADirectory) {
  mkdir(program_.File("in.csv").c_str(), 0755);
  Write("s.csv", kNameBorn);
  Write("out.dbf", "old");
  RunResult r = program_.Run({"in.csv", "out.dbf", "s.csv"});
  EXPECT_EQ(r.out, Start() + ErrorLine("EInOutError", "File access denied"));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(Read("out.dbf"), "old");

  // A structure description that is a directory is one more unreadable structure.
  mkdir(program_.File("d.csv").c_str(), 0755);
  r = program_.Run({"in.csv", "out.dbf", "d.csv"});
  EXPECT_EQ(r.out, "Reading structure description\n" +
                       ErrorLine("Exception", "Unable to read DBF structure information"));
  EXPECT_EQ(r.status, 1);
}

TEST_F(Fault, UnusualBytesInTheInput) {
  // The NAME/BORN header after its record count.
  const std::string lengths = Hex("6100 0e00 0000000000000000000000000000000000000000"
                                  "4e414d45000000000000 00 43 01000000 05 00 0000000000000000000000000000"
                                  "424f524e000000000000 00 44 06000000 08 00 0000000000000000000000000000"
                                  "0d");
  const std::string warning = "***Warning: Line [";
  const std::string ignoring = "] CSV fields order incorrect (ignoring) ";
  struct Case {
    const char* name;
    std::string input;
    std::string out;  // after the opening line
    int status;
    std::string dbf;
  } cases[] = {
      // The code-page conversion reads a line's text up to its first NUL byte; a header line is
      // taken as it stands.
      {"NUL bytes",
       std::string("Name;Born\nAnn\0x;20110201\nBob;20110202\0junk\n\0\n", 45),
       "Reading file...\n" + warning + "2" + ignoring + "Ann;\n" + warning + "4" + ignoring +
           ";\n***Warning: 2 lines skipped (first at line 2)\nProcessed total: 3\nFinished\n",
       0, Hex("03 000000 01000000") + lengths + Hex("20 426f620000 3230313130323032 1a")},
      {"NUL byte in the header", std::string("Name;Bo\0rn\nAnn;20110201\n", 24),
       ErrorLine("Exception", "Field not found in input CSV file: Born"), 1,
       Hex("03 000000 00000000 4100 0600 0000000000000000000000000000000000000000"
           "4e414d45000000000000 00 43 01000000 05 00 0000000000000000000000000000 0d 1a")},
      // An input with CRs and no LF ends its lines at CR.
      {"CR-only line ends", "Name;Born\rAnn;20110201\rBob;20110202\r",
       "Reading file...\nProcessed total: 2\nFinished\n", 0,
       Hex("03 000000 02000000") + lengths +
           Hex("20 416e6e0000 3230313130323031 20 426f620000 3230313130323032 1a")},
      {"CR inside lines", "Na\rme;Born\r\nAnn;2011\r0201\r\r\n",
       "Reading file...\nProcessed total: 1\nFinished\n", 0,
       Hex("03 000000 01000000") + lengths + Hex("20 416e6e0000 3230313130323031 1a")},
      // Ctrl-Z ends the input, also in the middle of a line.
      {"Ctrl-Z", "Name;Born\nAnn;20110201\nBob;2011\x1a" "0202\nCid;20110203\n",
       "Reading file...\n"
       "***Warning: Field BORN: 1 value not a date, written as 19000000 (first at line 3)\n"
       "Processed total: 2\nFinished\n",
       0,
       Hex("03 000000 02000000") + lengths +
           Hex("20 416e6e0000 3230313130323031 20 426f620000 3139303030303030 1a")},
  };
  for (const Case& c : cases) {
    RunResult r = Convert(c.input, kNameBorn);
    EXPECT_EQ(r.out, Start() + c.out) << c.name;
    EXPECT_EQ(r.status, c.status) << c.name;
    EXPECT_EQ(Dbf(), c.dbf) << c.name;
  }
}

TEST_F(Fault, EveryByteValue) {
  constexpr char kTwoFields[] = "NameCSV;NameDBF;Type;Size\nA;A;C;100\nB;B;C;200\n";
  const std::string lengths = Hex("6100 2d01 0000000000000000000000000000000000000000"
                                 "41000000000000000000 00 43 01000000 64 00 0000000000000000000000000000"
                                 "42000000000000000000 00 43 65000000 c8 00 0000000000000000000000000000"
                                 "0d");
  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));

  // In order: the NUL empties the first line's text; LF ends it; the CR is dropped from the
  // next; Ctrl-Z ends the input, so nothing from 27 on is read. Neither line has two values.
  RunResult r = Convert("A;B\n" + all + "\n", kTwoFields);
  EXPECT_EQ(r.out, Start() + "Reading file...\n"
                             "***Warning: Line [2] CSV fields order incorrect (ignoring) ;\n"
                             "***Warning: Line [3] CSV fields order incorrect (ignoring) " +
                             Hex("0b0c 0e0f 1011 1213 1415 1617 1819 3b") +
                             "\n***Warning: 2 lines skipped (first at line 2)\n"
                             "Processed total: 2\nFinished\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(Dbf(), Hex("03 000000 00000000") + lengths + "\x1a");

  // From 27 up, every byte stands in one line, cut at the semicolon (59): the first value is
  // trimmed of 27..32 and its apostrophe becomes a double quote; the second value, 60..255, is
  // written in code page 866 ("?" where 1251 has no counterpart there, the plain stand-ins for
  // its typographic quotes, dashes and ellipsis, the last three bytes long).
  r = Convert("A;B\n" + all.substr(27) + "\n", kTwoFields);
  EXPECT_EQ(r.out, Start() + "Reading file...\n"
                             "***Warning: Field B: 1 value with characters code page 866 lacks, "
                             "written as ? (first at line 2)\n"
                             "Processed total: 1\nFinished\n");
  EXPECT_EQ(Dbf(), Hex("03 000000 01000000") + lengths +
                       Hex("20 2122232425262228292a2b2c2d2e2f30313233343536373839 3a") +
                       std::string(74, '\0') +
                       Hex("3c3d3e3f 40414243444546474849 4a4b4c4d4e4f 50515253545556575859 5a5b5c5d5e5f"
                           "60616263646566676869 6a6b6c6d6e6f 70717273747576777879 7a7b7c7d7e7f"
                           "3f3f273f222e2e2e3f3f3f3f3f273f3f3f3f 3f272722223f2d2d3f3f3f273f3f3f3f"
                           "fff6f73ffd3f3f3ff03ff2223f3f3ff4 f83f3f3f3f3f3ffaf1fcf3223f3f3ff5"
                           "808182838485868788898a8b8c8d8e8f 909192939495969798999a9b9c9d9e9f"
                           "a0a1a2a3a4a5a6a7a8a9aaabacadaeaf e0e1e2e3e4e5e6e7e8e9eaebecedeeef") +
                       std::string(2, '\0') + "\x1a");
}

TEST_F(Fault, OneLineOf100MB) {
  // A value of 100,000,000 - 9 bytes, then a short line after it.
  std::string input;
  input.reserve(100'000'100);
  input = "Name;Born\n";
  input.append(100'000'000 - 9, 'A');
  input += ";20110201\nBob;20110202\n";
  RunResult r = Convert(input, kNameBorn);
  input = std::string();
  EXPECT_EQ(WithoutProgress(r.out),
            Start() + "Reading file...\n"
                      "***Warning: Field NAME: 1 value cut to 5 characters (first at line 2)\n"
                      "Processed total: 2\nFinished\n");
  EXPECT_EQ(r.status, 0);
  std::string bytes = Dbf();
  EXPECT_EQ(bytes.substr(4, 8), Hex("02000000 6100 0e00"));
  EXPECT_EQ(bytes.substr(97), Hex("20 4141414141 3230313130323031 20 426f620000 3230313130323032 1a"));
}

// ---- the limits of the format ----

TEST_F(Fault, TooManyFields) {
  // 2,047 fields would need a header of 65,537 bytes; the 2,046 before stay in the file.
  RunResult r = Convert(Columns(2047), Structure(2047, "1"));
  EXPECT_EQ(r.out, Start() + ErrorLine("Exception", "Too many fields or record too long"));
  EXPECT_EQ(r.status, 1);
  std::string bytes = Dbf();
  ASSERT_EQ(bytes.size(), 65506u);  // 32 x 2,046 + 33, and 0x1A
  EXPECT_EQ(bytes.substr(4, 8), Hex("00000000 e1ff ff07"));
  EXPECT_EQ(bytes.substr(32 * 2046, 32),
            Hex("4632303436000000000000 43 fe070000 01 00 0000000000000000000000000000"));
  EXPECT_EQ(bytes[65504], '\x0d');
}

TEST_F(Fault, RecordPastTheLimit) {
  // 256 fields of 255 bytes and one of 254 make a record of exactly 65,535 bytes; one byte more
  // is refused, and the 257 fields before stay in the file.
  std::string structure = Structure(256, "255") + "C257;F257;C;254\nC258;F258;C;1\n";
  RunResult r = Convert(Columns(258), structure);
  EXPECT_EQ(r.out, Start() + ErrorLine("Exception", "Too many fields or record too long"));
  EXPECT_EQ(r.status, 1);
  std::string bytes = Dbf();
  ASSERT_EQ(bytes.size(), 8258u);  // 32 x 257 + 33, and 0x1A
  EXPECT_EQ(bytes.substr(4, 8), Hex("00000000 4120 ffff"));
  EXPECT_EQ(bytes.substr(32 * 257, 32),
            Hex("4632353700000000000000 43 01ff0000 fe 00 0000000000000000000000000000"));
  EXPECT_EQ(bytes[8256], '\x0d');
}

TEST_F(Fault, TwoHundredFiftyFieldsOf255Bytes) {
  std::string first, second;
  for (int k = 1; k <= 250; ++k) {
    first += "v" + std::to_string(k) + ";";
    second += std::string(300, 'x') + ";";
  }
  RunResult r = Convert(Columns(250) + first + "\n" + second + "\n", Structure(250, "255"));
  std::string report;  // every field of the second line cut
  for (int k = 1; k <= 250; ++k)
    report += "***Warning: Field F" + std::to_string(k) +
              ": 1 value cut to 255 characters (first at line 3)\n";
  EXPECT_EQ(r.out, Start() + "Reading file...\n" + report + "Processed total: 2\nFinished\n");
  EXPECT_EQ(r.status, 0);
  std::string bytes = Dbf();
  ASSERT_EQ(bytes.size(), 135536u);  // 8,033 + 2 x 63,751 + 1
  EXPECT_EQ(bytes.substr(4, 8), Hex("02000000 611f 07f9"));
  EXPECT_EQ(bytes.substr(32 * 250, 32),
            Hex("4632353000000000000000 43 08f80000 ff 00 0000000000000000000000000000"));
  EXPECT_EQ(bytes[8032], '\x0d');
  const std::string firstRecord = bytes.substr(8033, 63751);
  EXPECT_EQ(firstRecord.substr(0, 1 + 255), Hex("20 7631") + std::string(253, '\0'));
  EXPECT_EQ(firstRecord.substr(63496), Hex("76323530") + std::string(251, '\0'));
  EXPECT_EQ(bytes.substr(8033 + 63751, 63751), ' ' + std::string(63750, 'x'));
}

}  // namespace
}  // namespace velkorin::test
