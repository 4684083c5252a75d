// --append on POSIX: tables written by python-dbf and by GDAL's ogr2ogr extended and read back
// by dbfread, memo tables (this program's and python-dbf's) with their memo files included; the
// lock: a table (or its memo file) another process holds is left whole in both modes, and of two
// runs started together on one table one appends while the other finds it in use.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "RunProgram.h"

namespace velkorin::test {
namespace {

constexpr char kPython[] = "/usr/bin/python3";
constexpr char kOgr2ogr[] = "/usr/bin/ogr2ogr";
constexpr char kStructure[] =
    "NameCSV;NameDBF;Type;Size\nName;NAME;C;5\nBorn;BORN;D;8\nSum;SUM;N;4.1\n";
constexpr char kBob[] = "20 426f622020 3230313230333032 31322e30";
constexpr char kCid[] = "20 4369642020 3230313330343033 20302e35";

// Prints every record as dbfread reads it, the count first.
constexpr char kDbfread[] = R"(
import sys, dbfread
t = dbfread.DBF(sys.argv[1], char_decode_errors='strict')
rows = list(t)
print(len(t), len(rows))
for r in rows: print('|'.join(repr(v) for v in r.values()))
)";

std::string ErrorLine(std::string_view message) {
  return "***ERROR: Exception: " + std::string(message) + "\n";
}

// Another writer's advisory lock on a whole file, held while this lives. Its bytes are read
// through the lock's own descriptor: closing any other would release the lock.
class ForeignLock {
 public:
  explicit ForeignLock(const std::string& path) : fd_(open(path.c_str(), O_RDWR)) {
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    held_ = fd_ >= 0 && fcntl(fd_, F_SETLK, &lock) == 0;
  }
  ~ForeignLock() {
    if (fd_ >= 0) close(fd_);
  }
  ForeignLock(const ForeignLock&) = delete;
  ForeignLock& operator=(const ForeignLock&) = delete;
  bool Held() const { return held_; }
  // The file's bytes, up to limit.
  std::string Read(size_t limit) const {
    std::string bytes(limit, '\0');
    const ssize_t got = pread(fd_, bytes.data(), bytes.size(), 0);
    bytes.resize(got > 0 ? static_cast<size_t>(got) : 0);
    return bytes;
  }

 private:
  int fd_;
  bool held_ = false;
};

class AppendReaders : public ::testing::Test {
 protected:
  void Write(std::string_view name, std::string_view bytes) { WriteFile(program_.File(name), bytes); }
  std::string Read(std::string_view name) { return ReadFile(program_.File(name)); }
  std::string Start(std::string_view input = "in.csv") {
    return "Reading structure description\nOpening " + program_.File(input) + "...\n";
  }
  std::string Success(int total, std::string_view input = "in.csv") {
    return Start(input) + "Reading file...\nProcessed total: " + std::to_string(total) +
           "\nFinished\n";
  }
  RunResult Append(std::string_view input, std::vector<std::string> options = {}) {
    Write("in.csv", input);
    Write("s.csv", kStructure);
    options.insert(options.begin(), {"--append", "--blank-fill"});
    options.insert(options.end(), {"in.csv", "out.dbf", "s.csv"});
    return program_.Run(options);
  }
  // The output with the header's date bytes zeroed.
  std::string Dbf() {
    std::string bytes = Read("out.dbf");
    if (bytes.size() >= 4) bytes[1] = bytes[2] = bytes[3] = 0;
    return bytes;
  }
  std::string Dbfread() {
    RunResult read = RunProgram(kPython, {"-c", kDbfread, program_.File("out.dbf")});
    EXPECT_EQ(read.status, 0) << read.err;
    return read.out;
  }
  ProgramCopy program_;
};

TEST_F(AppendReaders, ATableOfPythonDbf) {
  const std::string header =
      "03 000000 01000000 8100 1200 0000000000000000000000000000000000 26 0000"
      "4e414d4500000000000000 43 01000000 05 00 0000000000000000000000000000"
      "424f524e00000000000000 44 06000000 08 00 0000000000000000000000000000"
      "53554d0000000000000000 4e 0e000000 04 01 0000000000000000000000000000"
      "0d";
  const std::string ann = "20 416e6e2020 3230313130323031 20312e35";
  for (const bool endByte : {true, false}) {
    RunResult made = RunProgram(kPython, {"-c", R"(
import sys, dbf
t = dbf.Table(sys.argv[1], 'NAME C(5); BORN D; SUM N(4,1)', dbf_type='db3', codepage='cp866')
t.open(dbf.READ_WRITE)
t.append(('Ann', dbf.Date(2011, 2, 1), 1.5))
t.close()
)",
                                                program_.File("out.dbf")});
    ASSERT_EQ(made.status, 0) << made.err;
    std::string table = Read("out.dbf");
    if (!endByte) table.pop_back();
    Write("out.dbf", table);
    EXPECT_EQ(Dbf(), Hex(header) + Hex(ann) + (endByte ? "\x1a" : ""));

    RunResult r = Append("Name;Born;Sum\nBob;20120302;12\nCid;20130403;.5\n");
    EXPECT_EQ(r.out, Success(2));
    std::string expected = Hex(header);
    expected[4] = 3;
    EXPECT_EQ(Dbf(), expected + Hex(ann) + Hex(kBob) + Hex(kCid) + "\x1a");
    EXPECT_EQ(Dbfread(),
              "3 3\n"
              "'Ann'|datetime.date(2011, 2, 1)|1.5\n"
              "'Bob'|datetime.date(2012, 3, 2)|12.0\n"
              "'Cid'|datetime.date(2013, 4, 3)|0.5\n");
  }
}

TEST_F(AppendReaders, ATableOfOgr2ogr) {
  // GDAL leaves the displacements 0 and marks its own code page; without --mark-codepage the
  // mark is kept.
  const std::string header =
      "03 000000 01000000 8100 1200 0000000000000000000000000000000000 57 0000"
      "4e414d4500000000000000 43 00000000 05 00 0000000000000000000000000000"
      "424f524e00000000000000 44 00000000 08 00 0000000000000000000000000000"
      "53554d0000000000000000 4e 00000000 04 01 0000000000000000000000000000"
      "0d";
  const std::string ann = "20 416e6e2020 3230313130323031 20312e35";
  for (const bool endByte : {true, false}) {
    Write("g.csv", "NAME,BORN,SUM\nAnn,2011/02/01,1.5\n");
    Write("g.csvt", "\"String(5)\",\"Date\",\"Real(4.1)\"\n");
    std::filesystem::remove(program_.File("out.dbf"));
    RunResult made = RunProgram(kOgr2ogr, {"-f", "ESRI Shapefile", program_.File("out.dbf"),
                                           program_.File("g.csv")});
    ASSERT_EQ(made.status, 0) << made.err;
    std::string table = Read("out.dbf");
    if (!endByte) table.pop_back();
    Write("out.dbf", table);
    EXPECT_EQ(Dbf(), Hex(header) + Hex(ann) + (endByte ? "\x1a" : ""));

    RunResult r = Append("Name;Born;Sum\nBob;20120302;12\nCid;20130403;.5\n");
    EXPECT_EQ(r.out, Success(2));
    std::string expected = Hex(header);
    expected[4] = 3;
    EXPECT_EQ(Dbf(), expected + Hex(ann) + Hex(kBob) + Hex(kCid) + "\x1a");
    EXPECT_EQ(Dbfread(),
              "3 3\n"
              "'Ann'|datetime.date(2011, 2, 1)|1.5\n"
              "'Bob'|datetime.date(2012, 3, 2)|12.0\n"
              "'Cid'|datetime.date(2013, 4, 3)|0.5\n");

    // Its mark names another code page than the run's OEM page.
    const std::string before = Read("out.dbf");
    r = Append("Name;Born;Sum\nBob;20120302;12\n", {"--mark-codepage"});
    EXPECT_EQ(r.out, Start() + ErrorLine("Code page of DBF file differs: " + program_.File("out.dbf")));
    EXPECT_EQ(Read("out.dbf"), before);
  }
}

TEST_F(AppendReaders, ALockedTableIsLeftWholeInBothModes) {
  Write("in.csv", "Name;Born;Sum\nAnn;20110201;1.5\n");
  Write("s.csv", kStructure);
  ASSERT_EQ(program_.Run({"in.csv", "out.dbf", "s.csv"}).status, 0);
  const std::string table = Read("out.dbf");
  {
    // Another writer holds the table.
    const ForeignLock lock(program_.File("out.dbf"));
    ASSERT_TRUE(lock.Held());
    for (const bool append : {true, false}) {
      std::vector<std::string> args{"in.csv", "out.dbf", "s.csv"};
      if (append) args.insert(args.begin(), "--append");
      RunResult r = program_.Run(args);
      EXPECT_EQ(r.out, Start() + ErrorLine("DBF file is in use: " + program_.File("out.dbf")))
          << append;
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(lock.Read(table.size() + 1), table) << append;
    }
  }
  RunResult r = program_.Run({"in.csv", "out.dbf", "s.csv"});
  EXPECT_EQ(r.out, Success(1));
}

// NAME C 5 and NOTE M: the memo tables' structure.
constexpr char kMemoStructure[] = "NameCSV;NameDBF;Type;Size\nName;NAME;C;5\nNote;NOTE;M;\n";

// Prints every record as dbfread reads it (memos from the memo file), the count first.
constexpr char kDbfreadMemos[] = R"(
import sys, dbfread
t = dbfread.DBF(sys.argv[1], char_decode_errors='strict', encoding='cp866')
rows = list(t)
print(len(t), len(rows))
for r in rows: print('|'.join(repr(v) for v in r.values()))
)";

// A memo block: the text, two 0x1A, zeros to the end of its blocks.
std::string MemoBlocks(const std::string& text, size_t blocks = 1) {
  std::string out = text + "\x1a\x1a";
  out.resize(blocks * 512, '\0');
  return out;
}

// A memo file's block 0 naming next; version byte 0x03 at 16 when versioned.
std::string MemoHeader(char next, bool versioned) {
  std::string out(512, '\0');
  out[0] = next;
  if (versioned) out[16] = '\x03';
  return out;
}

TEST_F(AppendReaders, AMemoTableOfThisProgram) {
  Write("in.csv", "Name;Note\nAnn;Hello\n");
  Write("s.csv", kMemoStructure);
  ASSERT_EQ(program_.Run({"--blank-fill", "in.csv", "out.dbf", "s.csv"}).out, Success(1));
  const std::string header =
      "83 000000 01000000 6100 1000 0000000000000000000000000000000000000000"
      "4e414d4500000000000000 43 01000000 05 00 0000000000000000000000000000"
      "4e4f544500000000000000 4d 06000000 0a 00 0000000000000000000000000000"
      "0d";
  const std::string ann = "20 416e6e2020 20202020202020202031";
  ASSERT_EQ(Dbf(), Hex(header) + Hex(ann) + "\x1a");
  ASSERT_EQ(Read("out.dbt"), MemoHeader(2, true) + MemoBlocks("Hello"));

  // Bob's memo takes blocks 2 and 3, Cid has none (dBASE's blank number), Dan's is block 4.
  const std::string long_(600, 'x');
  Write("in.csv", "Name;Note\nBob;" + long_ + "\nCid;\nDan;Hi\n");
  RunResult r = program_.Run({"--append", "--blank-fill", "in.csv", "out.dbf", "s.csv"});
  EXPECT_EQ(r.out, Success(3));
  std::string expected = Hex(header);
  expected[4] = 4;
  EXPECT_EQ(Dbf(), expected + Hex(ann) +
                       Hex("20 426f622020 20202020202020202032"
                           "20 4369642020 20202020202020202020"
                           "20 44616e2020 20202020202020202034") +
                       "\x1a");
  EXPECT_EQ(Read("out.dbt"),
            MemoHeader(5, true) + MemoBlocks("Hello") + MemoBlocks(long_, 2) + MemoBlocks("Hi"));
  RunResult read = RunProgram(kPython, {"-c", kDbfreadMemos, program_.File("out.dbf")});
  EXPECT_EQ(read.status, 0) << read.err;
  EXPECT_EQ(read.out, "4 4\n"
                      "'Ann'|'Hello'\n"
                      "'Bob'|'" + long_ + "'\n"
                      "'Cid'|None\n"
                      "'Dan'|'Hi'\n");
}

TEST_F(AppendReaders, AMemoTableOfPythonDbf) {
  // python-dbf leaves the last memo block short and block 0 without a version byte.
  RunResult made = RunProgram(kPython, {"-c", R"(
import sys, dbf
t = dbf.Table(sys.argv[1], 'NAME C(5); NOTE M', dbf_type='db3', codepage='cp866')
t.open(dbf.READ_WRITE)
t.append(('Ann', 'Hello'))
t.close()
)",
                                            program_.File("out.dbf")});
  ASSERT_EQ(made.status, 0) << made.err;
  const std::string header =
      "83 000000 01000000 6100 1000 0000000000000000000000000000000000 26 0000"
      "4e414d4500000000000000 43 01000000 05 00 0000000000000000000000000000"
      "4e4f544500000000000000 4d 06000000 0a 00 0000000000000000000000000000"
      "0d";
  const std::string ann = "20 416e6e2020 20202020202020202031";
  ASSERT_EQ(Dbf(), Hex(header) + Hex(ann) + "\x1a");
  ASSERT_EQ(Read("out.dbt"), MemoHeader(2, false) + "Hello\x1a\x1a");

  Write("in.csv", "Name;Note\nBob;Hi\nCid;Ho\n");
  Write("s.csv", kMemoStructure);
  RunResult r = program_.Run({"--append", "--blank-fill", "in.csv", "out.dbf", "s.csv"});
  EXPECT_EQ(r.out, Success(2));
  std::string expected = Hex(header);
  expected[4] = 3;
  EXPECT_EQ(Dbf(), expected + Hex(ann) +
                       Hex("20 426f622020 20202020202020202032"
                           "20 4369642020 20202020202020202033") +
                       "\x1a");
  EXPECT_EQ(Read("out.dbt"), MemoHeader(4, false) + MemoBlocks("Hello") + MemoBlocks("Hi") +
                                 MemoBlocks("Ho"));
  for (const char* reader : {kDbfreadMemos, R"(
import sys, dbf
t = dbf.Table(sys.argv[1], codepage='cp866')
t.open(dbf.READ_ONLY)
print(len(t), len(t))
for r in t: print('|'.join(repr(v.rstrip()) for v in r))
t.close()
)"}) {
    RunResult read = RunProgram(kPython, {"-c", reader, program_.File("out.dbf")});
    EXPECT_EQ(read.status, 0) << read.err;
    EXPECT_EQ(read.out, "3 3\n'Ann'|'Hello'\n'Bob'|'Hi'\n'Cid'|'Ho'\n");
  }
}

TEST_F(AppendReaders, ALockedMemoFileLeavesBothFilesWhole) {
  Write("in.csv", "Name;Note\nAnn;Hello\n");
  Write("s.csv", kMemoStructure);
  ASSERT_EQ(program_.Run({"in.csv", "out.dbf", "s.csv"}).status, 0);
  const std::string table = Read("out.dbf");
  const std::string memos = Read("out.dbt");
  {
    // Another writer holds the memo file only.
    const ForeignLock lock(program_.File("out.dbt"));
    ASSERT_TRUE(lock.Held());
    RunResult r = program_.Run({"--append", "in.csv", "out.dbf", "s.csv"});
    EXPECT_EQ(r.out, Start() + ErrorLine("DBF file is in use: " + program_.File("out.dbt")));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(Read("out.dbf"), table);
    EXPECT_EQ(lock.Read(memos.size() + 1), memos);
  }
  RunResult r = program_.Run({"--append", "in.csv", "out.dbf", "s.csv"});
  EXPECT_EQ(r.out, Success(1));
}

// Starts the program with args, its standard output going to the file out; answers its pid.
pid_t Spawn(const std::string& exe, const std::vector<std::string>& args, const std::string& out) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::vector<std::string> strings{exe};
  strings.insert(strings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& s : strings) argv.push_back(s.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

TEST_F(AppendReaders, OfTwoRunsStartedTogetherOneAppendsTheOtherFindsTheTableInUse) {
  Write("in.csv", "Name;Born;Sum\nAnn;20110201;1.5\n");
  Write("s.csv", kStructure);
  ASSERT_EQ(program_.Run({"--blank-fill", "in.csv", "out.dbf", "s.csv"}).status, 0);
  // Each run reads a pipe: after the header line it holds the table (or finds it held) and
  // waits for its records, so the two overlap whatever the scheduler does.
  const std::string names[] = {"a.csv", "b.csv"};
  int feeds[2];
  pid_t runs[2];
  for (int i = 0; i < 2; ++i) {
    ASSERT_EQ(mkfifo(program_.File(names[i]).c_str(), 0600), 0);
    feeds[i] = open(program_.File(names[i]).c_str(), O_RDWR | O_CLOEXEC);  // no run inherits it
    ASSERT_GE(feeds[i], 0);
  }
  for (int i = 0; i < 2; ++i) {
    runs[i] = Spawn(program_.Exe(),
                    {"--append", "--blank-fill", "--input-encoding=ansi", program_.File(names[i]),
                     program_.File("out.dbf"), program_.File("s.csv")},
                    program_.File(names[i] + ".out"));
    ASSERT_GT(runs[i], 0);
  }
  for (int fd : feeds) ASSERT_EQ(write(fd, "Name;Born;Sum\n", 14), 14);
  // The run that found the table in use ends without waiting for more lines.
  int status = 0;
  const pid_t first = waitpid(-1, &status, 0);
  const int loser = first == runs[0] ? 0 : 1;
  const int winner = 1 - loser;
  ASSERT_EQ(first, runs[loser]);
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_EQ(Read(names[loser] + ".out"),
            Start(names[loser]) + ErrorLine("DBF file is in use: " + program_.File("out.dbf")));
  const std::string lines[] = {"Bob;20120302;12\n", "Cid;20130403;.5\n"};
  ASSERT_EQ(write(feeds[winner], lines[winner].data(), lines[winner].size()),
            static_cast<ssize_t>(lines[winner].size()));
  for (int fd : feeds) close(fd);
  ASSERT_EQ(waitpid(runs[winner], &status, 0), runs[winner]);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(Read(names[winner] + ".out"), Success(1, names[winner]));
  EXPECT_EQ(Dbfread(), winner == 0 ? "2 2\n"
                                     "'Ann'|datetime.date(2011, 2, 1)|1.5\n"
                                     "'Bob'|datetime.date(2012, 3, 2)|12.0\n"
                                   : "2 2\n"
                                     "'Ann'|datetime.date(2011, 2, 1)|1.5\n"
                                     "'Cid'|datetime.date(2013, 4, 3)|0.5\n");
  EXPECT_EQ(Read("out.dbf").size(), 129u + 2 * 18 + 1);
}

}  // namespace
}  // namespace velkorin::test
