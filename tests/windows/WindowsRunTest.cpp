// Runs of velkorin.exe where Windows differs: CR LF on the console, no console output without
// arguments (the usage is a message box), and files that other programs hold open.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/RunProgram.h"
#include "windows/Holder.h"

namespace velkorin::test {
namespace {

constexpr char kNameBorn[] = "NameCSV;NameDBF;Type;Size\nName;NAME;C;5\nBorn;BORN;D;8\n";


class WindowsRun : public ::testing::Test {
 protected:
  void SetUp() override {
    // Bob's line has one field where the header has three, which gets it skipped. Extra is not in
    // the structure description and stays out of the DBF.
    WriteFile(program_.File("in.csv"), "Name;Born;Extra\r\nAnn;01.02.2011;x\r\nBob\r\n");
    WriteFile(program_.File("s.csv"), kNameBorn);
  }
  RunResult Convert() {
    RunOptions raw;
    raw.rawLineEnds = true;
    return program_.Run({"in.csv", "out.dbf", "s.csv"}, raw);
  }
  // The run is given the bare name in.csv, but the message shows it with its folder.
  std::string Opening() { return "Opening " + program_.File("in.csv") + "...\r\n"; }
  ProgramCopy program_;
};

TEST_F(WindowsRun, ConsoleLinesEndInCrLf) {
  RunResult r = Convert();
  EXPECT_EQ(r.out, "Reading structure description\r\n" + Opening() +
                       "Reading file...\r\n"
                       "***Warning: Line [3] CSV fields order incorrect (ignoring) Bob;\r\n"
                       "***Warning: 1 line skipped (first at line 3)\r\n"
                       "Processed total: 2\r\n"
                       "Finished\r\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
  // The 97 bytes passed over are the 32-byte header, two 32-byte field descriptors and their
  // terminator. One record follows: 20 marks it as not deleted, "Ann" is padded with zeros to five
  // bytes, 01.02.2011 becomes 20110201, and 1a ends the file.
  EXPECT_EQ(ReadFile(program_.File("out.dbf")).substr(97), Hex("20 416e6e0000 3230313130323031 1a"));
}

TEST_F(WindowsRun, StandardOutputThatNobodyReads) {
  RunOptions closed;
  closed.rawLineEnds = true;
  closed.stdoutReaderClosed = true;
  RunResult r = program_.Run({"in.csv", "out.dbf", "s.csv"}, closed);
  // The system's "the pipe is being closed", 232; the DBF is complete all the same.
  EXPECT_EQ(r.err, "***ERROR: EInOutError: I/O error 232\r\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(ReadFile(program_.File("out.dbf")).substr(97), Hex("20 416e6e0000 3230313130323031 1a"));
}

TEST_F(WindowsRun, NoArgumentsWritesNothing) {
  RunOptions raw;
  raw.rawLineEnds = true;
  RunResult r = program_.Run({}, raw);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
}

TEST_F(WindowsRun, InputThatAnotherProgramWrites) {
  WriteFile(program_.File("out.dbf"), "old");
  Holder writer(program_.File("in.csv"), GENERIC_WRITE, FILE_SHARE_READ);
  ASSERT_TRUE(writer.Held());
  RunResult r = Convert();
  // The holder shares reading, so error 32 comes from the program not sharing its input with a
  // writer. The run stops before the old out.dbf is touched.
  EXPECT_EQ(r.out, "Reading structure description\r\n" + Opening() +
                       "***ERROR: EInOutError: I/O error 32\r\n");
  EXPECT_EQ(ReadFile(program_.File("out.dbf")), "old");
}

TEST_F(WindowsRun, InputThatAnotherProgramReads) {
  Holder reader(program_.File("in.csv"), GENERIC_READ, FILE_SHARE_READ);
  ASSERT_TRUE(reader.Held());
  RunResult r = Convert();
  // "Finished" with CR LF is 10 characters; on shorter output substr throws, which fails the test
  // too.
  EXPECT_EQ(r.out.substr(r.out.size() - 10), "Finished\r\n") << r.out;
}

TEST_F(WindowsRun, OutputThatAnotherProgramHolds) {
  const std::string out = program_.File("out.dbf");
  // Held by another program that shares neither its deletion nor writing: another writer.
  const std::string inUse = "***ERROR: Exception: DBF file is in use: " + out + "\r\n";
  WriteFile(out, "old");
  {
    Holder other(out, GENERIC_READ, FILE_SHARE_READ);
    ASSERT_TRUE(other.Held());
    // The input is opened before the output is found to be in use, and the old DBF keeps its
    // contents.
    EXPECT_EQ(Convert().out, "Reading structure description\r\n" + Opening() + inUse);
  }
  EXPECT_EQ(ReadFile(out), "old");
}

}  // namespace
}  // namespace velkorin::test
