#include "io/TextInput.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

#include <filesystem>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "io/Errors.h"

namespace velkorin {
namespace {

using namespace std::string_literals;
using test::TempDir;
using test::WriteFile;
using Lines = std::vector<std::string>;

constexpr size_t kBlock = 1 << 20;  // the first read: the sample that decides the line end

Lines ReadAll(const std::string& name) {
  TextInput input;
  input.Open(name);
  EXPECT_TRUE(input.IsOpen());
  Lines lines;
  while (!input.Eof()) lines.emplace_back(input.ReadLine());
  EXPECT_TRUE(input.Eof());
  input.Close();
  EXPECT_FALSE(input.IsOpen());
  return lines;
}

TEST(TextInputTest, LineEnds) {
  const std::pair<std::string, Lines> cases[] = {
      {"", {}},
      {"a\nb\n", {"a", "b"}},
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\nb", {"a", "b"}},
      {"a\r\nb", {"a", "b"}},
      {"\n", {""}},
      {"\r\n", {""}},
      {"\n\n", {"", ""}},
      {"a\n\nb\n", {"a", "", "b"}},
      // A carriage return without a line feed is dropped from the text.
      {"a\rb\n", {"ab"}},
      {"a\r", {"a"}},
      {"\r", {""}},
      {"a\r\r\nb", {"a", "b"}},
      {"\rx\ry\r\n", {"xy"}},
      // Ctrl-Z ends the input.
      {"a\x1a" "b\nc\n", {"a"}},
      {"a\nb\x1a\nc\n", {"a", "b"}},
      {"a\n\x1a", {"a"}},
      {"a\n\x1a\n", {"a"}},
      {"\x1a" "a\n", {}},
      // An input with CRs and no LF ends its lines at CR.
      {"a\rb\r", {"a", "b"}},
      {"a\rb", {"a", "b"}},
      {"a\r\rb\r", {"a", "", "b"}},
      {"h,x\r1,\"two\r\"\r", {"h,x", "1,\"two", "\""}},
      {"a\rb\x1a\rc\r", {"a", "b"}},
      // Bytes are taken as they are.
      {"\0\xFF\t \n"s, {"\0\xFF\t "s}},
  };
  TempDir dir;
  const std::string name = dir.File("in.csv");
  for (const auto& [bytes, lines] : cases) {
    WriteFile(name, bytes);
    EXPECT_EQ(ReadAll(name), lines) << testing::PrintToString(bytes);
  }
}

// An LF after the first MiB leaves a CR-ended input CR-ended (and is dropped); an LF within it
// keeps the LF line end.
// Line ends and stray CRs at every place of the first steps that a line's end is looked for
// in (sixteen and thirty-two bytes, or sixty-four), and right at the end of the input.
TEST(TextInputTest, LineEndsAtEveryPlace) {
  std::string bytes;
  Lines expected;
  for (size_t length = 0; length <= 140; ++length) {
    const std::string text(length, 'x');
    bytes += text + (length % 2 == 0 ? "\n" : "\r\n");
    expected.push_back(text);
    for (size_t at = 0; at <= length; at += 7) {  // a stray CR before the character at
      bytes += text.substr(0, at) + "\r" + text.substr(at) + "\r\n";
      expected.push_back(text);
    }
  }
  bytes += "last\r";
  expected.push_back("last");
  TempDir dir;
  const std::string name = dir.File("in.csv");
  WriteFile(name, bytes);
  EXPECT_EQ(ReadAll(name), expected);
}

TEST(TextInputTest, CrLineEndsDecidedByTheFirstMiB) {
  TempDir dir;
  const std::string name = dir.File("in.csv");
  const std::string first(kBlock, 'a');
  WriteFile(name, "x\r" + first + "\ny\rz");
  EXPECT_EQ(ReadAll(name), (Lines{"x", first + "y", "z"}));
  WriteFile(name, "x\r" + std::string(kBlock - 4, 'a') + "\ny\rz");
  EXPECT_EQ(ReadAll(name), (Lines{"x" + std::string(kBlock - 4, 'a'), "yz"}));
  // The first CR lies past what later reads take at a time: the first MiB still decides.
  const std::string wide(300 * 1024, 'w');
  WriteFile(name, wide + "\ry\rz");
  EXPECT_EQ(ReadAll(name), (Lines{wide, "y", "z"}));
}

TEST(TextInputTest, RewindReadsTheMarkedLinesAgain) {
  TempDir dir;
  const std::string name = dir.File("in.csv");
  const std::string longLine(3 * kBlock, 'b');
  WriteFile(name, "a\n" + longLine + "\nc\n");
  TextInput input;
  input.Open(name);
  EXPECT_EQ(input.ReadLine(), "a");
  input.Mark();
  EXPECT_EQ(input.ReadLine(), longLine);  // the buffer grows and moves
  EXPECT_EQ(input.ReadLine(), "c");
  EXPECT_TRUE(input.Eof());
  input.Rewind();
  EXPECT_FALSE(input.Eof());
  EXPECT_EQ(input.ReadLine(), longLine);
  input.Mark();
  input.Unmark();
  EXPECT_EQ(input.ReadLine(), "c");
  EXPECT_TRUE(input.Eof());
}

TEST(TextInputTest, LinesLongerThanTheBlock) {
  const std::string huge(3 * kBlock + 17, 'h');
  const std::string edge(kBlock - 1, 'e');  // its CR ends the first block, its LF begins the next
  std::string bytes = edge + "\r\n" + huge + "\r\nshort\n" + huge + "\rtail";
  TempDir dir;
  const std::string name = dir.File("in.csv");
  WriteFile(name, bytes);
  EXPECT_EQ(ReadAll(name), (Lines{edge, huge, "short", huge + "tail"}));

  // A line end right at a block boundary, and Ctrl-Z in a later block.
  const std::string fill(kBlock - 1, 'f');
  WriteFile(name, fill + "\nnext\n" + huge + "\x1a" "after\n");
  EXPECT_EQ(ReadAll(name), (Lines{fill, "next", huge}));
}

// What is looked at ahead ends at Ctrl-Z too, and the lines after it are the same.
TEST(TextInputTest, LookaheadEndsAtCtrlZ) {
  TempDir dir;
  const std::string name = dir.File("in.csv");
  WriteFile(name, "ab\ncd\x1a" "ef\n");
  TextInput input;
  input.Open(name);
  EXPECT_EQ(input.Lookahead(2), "ab");
  EXPECT_EQ(input.Lookahead(100), "ab\ncd");
  input.Skip(1);
  EXPECT_EQ(input.ReadLine(), "b");
  EXPECT_EQ(input.ReadLine(), "cd");
  EXPECT_TRUE(input.Eof());
  input.Close();  // Windows keeps an open file from being written

  // Ctrl-Z past the first block, and nothing asked for beyond it.
  const std::string fill(kBlock + 5, 'f');
  WriteFile(name, fill + "\x1a" "g\n");
  input.Open(name);
  EXPECT_EQ(input.Lookahead(3).size(), 3u);
  EXPECT_EQ(input.Lookahead(2 * kBlock).size(), kBlock + 5);
  EXPECT_TRUE(input.ReadLine() == fill);  // (not printed whole when it fails)
  EXPECT_TRUE(input.Eof());
  input.Close();
}

TEST(TextInputTest, CloseAndOpenAgain) {
  TempDir dir;
  const std::string name = dir.File("in.csv");
  WriteFile(name, "one\r\ntwo\n");
  TextInput input;
  input.Close();  // not open: nothing to do
  input.Open(name);
  EXPECT_EQ(input.ReadLine(), "one");
  input.Close();
  input.Close();
  EXPECT_FALSE(input.IsOpen());

  // Opened again, it starts from the beginning.
  input.Open(name);
  EXPECT_EQ(input.ReadLine(), "one");
  EXPECT_EQ(input.ReadLine(), "two");
  EXPECT_TRUE(input.Eof());
}

#ifndef _WIN32  // file descriptors; the Windows end-to-end tests feed standard input
// Runs ReadAll("") with fd 0 taken from fd, and checks that closing leaves fd 0 open.
Lines ReadStdinFrom(int fd) {
  const int saved = dup(STDIN_FILENO);
  EXPECT_GE(saved, 0);
  EXPECT_EQ(dup2(fd, STDIN_FILENO), STDIN_FILENO);
  close(fd);
  Lines lines = ReadAll("");
  EXPECT_NE(fcntl(STDIN_FILENO, F_GETFD), -1) << "standard input was closed";
  dup2(saved, STDIN_FILENO);
  close(saved);
  return lines;
}

TEST(TextInputTest, EmptyNameIsStandardInput) {
  TempDir dir;
  const std::string name = dir.File("in.csv");
  WriteFile(name, "a,b\r\nc");
  const int fd = open(name.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(ReadStdinFrom(fd), (Lines{"a,b", "c"}));

  // A pipe whose writer is gone: what was written, then the end.
  int pipeFds[2];
  ASSERT_EQ(pipe(pipeFds), 0);
  const std::string bytes = "x\ny\r\n";
  ASSERT_EQ(write(pipeFds[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  close(pipeFds[1]);
  EXPECT_EQ(ReadStdinFrom(pipeFds[0]), (Lines{"x", "y"}));
}
#endif

TEST(TextInputTest, OpenFailures) {
  TempDir dir;
  const std::string file = dir.File("file");
  WriteFile(file, "x\n");
  struct Case {
    std::string name;
    std::string message;
  };
  const Case cases[] = {
      {dir.File("missing.csv"), "File not found"},
      {dir.File("missing/in.csv"), "Invalid filename"},
      {file + "/in.csv", "Invalid filename"},
      {dir.Path().string(), "File access denied"},
  };
  for (const auto& c : cases) {
    TextInput input;
    try {
      // A directory may open and fail on its first read.
      input.Open(c.name);
      while (!input.Eof()) input.ReadLine();
      ADD_FAILURE() << "no error for " << c.name;
    } catch (const EInOutError& e) {
      EXPECT_STREQ(e.KindName(), "EInOutError");
      EXPECT_EQ(e.Message(), c.message) << c.name;
    }
  }
}

TEST(TextInputTest, IoErrorMessages) {
  const std::pair<int, std::string> cases[] = {
      {2, "File not found"},       {3, "Invalid filename"},      {4, "Too many open files"},
      {5, "File access denied"},   {100, "Read beyond end of file"}, {101, "Disk full"},
      {106, "Invalid numeric input"}, {32, "I/O error 32"},       {0, "I/O error 0"},
  };
  for (const auto& [code, message] : cases) {
    EInOutError e(code);
    EXPECT_EQ(e.Message(), message);
    EXPECT_EQ(e.Code(), code);
    EXPECT_STREQ(e.KindName(), "EInOutError");
  }
}

}  // namespace
}  // namespace velkorin
