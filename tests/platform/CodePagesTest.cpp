#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "NameComparisonCases.h"
#include "io/Errors.h"
#include "platform/Platform.h"

namespace velkorin {
namespace {

constexpr const char* kVariable = "VELKORIN_CODEPAGES";
// Set in a child started by RunChild: the child reports on its tables and ends before main.
constexpr const char* kChildMark = "VELKORIN_CODEPAGES_TEST_CHILD";

std::string Hex(const unsigned char* bytes, size_t size) {
  std::string out;
  char pair[3];
  for (size_t i = 0; i < size; ++i) {
    std::snprintf(pair, sizeof pair, "%02X", bytes[i]);
    out += pair;
  }
  return out;
}

// One report line: "ok " and the four tables in hex, or the errors of two calls in a row.
std::string Report() {
  std::string errors;
  for (int attempt = 0; attempt < 2; ++attempt) {
    try {
      const platform::CodePageTables& t = platform::CodePages();
      return "ok " + Hex(t.AnsiToOem, 256) + Hex(t.OemToAnsi, 256) + Hex(t.Upper, 256) +
             Hex(t.Lower, 256);
    } catch (const Exception& e) {
      errors += std::string(attempt ? " | " : "") + e.KindName() + ": " + e.Message();
    }
  }
  return errors;
}

// In the child, this runs before main and ends the process.
[[maybe_unused]] const bool kChild = [] {
  if (!std::getenv(kChildMark)) {
    unsetenv(kVariable);  // the tests in this process see the default pair
    return false;
  }
  std::string line = Report() + "\n";
  (void)!write(STDOUT_FILENO, line.data(), line.size());
  _exit(0);
}();

// Runs this test program again with the setting (none for nullptr) and returns its report.
std::string RunChild(const char* setting) {
  // By the name /proc/self/exe links to: under Valgrind, exec of that link would start Valgrind's
  // own tool program instead of this test, while the name it reports is the test's.
  const std::string self = platform::ExecutablePath();
  int fds[2];
  if (pipe(fds) != 0) return "pipe failed";
  pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[1], STDOUT_FILENO);
    close(fds[0]);
    close(fds[1]);
    setenv(kChildMark, "1", 1);
    if (setting) setenv(kVariable, setting, 1);
    execl(self.c_str(), "CodePagesTest", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  std::string out;
  char buffer[4096];
  for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) out.append(buffer, n);
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
  if (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

// The byte at index in one of the tables of an "ok" report (0 AnsiToOem .. 3 Lower).
int ReportedByte(const std::string& report, int table, int index) {
  size_t at = 3 + 2 * static_cast<size_t>(table * 256 + index);
  if (report.rfind("ok ", 0) != 0 || at + 2 > report.size()) return -1;
  return std::stoi(report.substr(at, 2), nullptr, 16);
}

enum { kAnsiToOem, kOemToAnsi, kUpper, kLower };

// ---- the default pair, 1251/866, in this process -------------------------------------------

TEST(CodePagesTest, DefaultPairTables) {
  const platform::CodePageTables& t = platform::CodePages();
  struct Case {
    const unsigned char* table;
    int from, to;
  };
  const Case cases[] = {
      // АаяЁё, the no-break space; Ђ (no equivalent) and 0x98 (no character) give "?".
      {t.AnsiToOem, 0xC0, 0x80}, {t.AnsiToOem, 0xE0, 0xA0}, {t.AnsiToOem, 0xFF, 0xEF},
      {t.AnsiToOem, 0xA8, 0xF0}, {t.AnsiToOem, 0xB8, 0xF1}, {t.AnsiToOem, 0xA0, 0xFF},
      {t.AnsiToOem, 0x80, '?'},  {t.AnsiToOem, 0x98, '?'},  {t.AnsiToOem, 0, 0},
      // Back again; a box-drawing character has no equivalent.
      {t.OemToAnsi, 0x80, 0xC0}, {t.OemToAnsi, 0xA0, 0xE0}, {t.OemToAnsi, 0xEF, 0xFF},
      {t.OemToAnsi, 0xF0, 0xA8}, {t.OemToAnsi, 0xF1, 0xB8}, {t.OemToAnsi, 0xB0, '?'},
      // Casing: а..я, ё, ў, љ; № and µ have no other case.
      {t.Upper, 0xE0, 0xC0},     {t.Upper, 0xFF, 0xDF},     {t.Upper, 0xB8, 0xA8},
      {t.Upper, 0xA2, 0xA1},     {t.Upper, 0x9A, 0x8A},     {t.Upper, 0xC0, 0xC0},
      {t.Upper, 0xB9, 0xB9},     {t.Upper, 0xB5, 0xB5},     {t.Upper, 'a', 'A'},
      {t.Upper, 'z', 'Z'},       {t.Upper, '{', '{'},       {t.Upper, 0x98, 0x98},
      {t.Lower, 0xC0, 0xE0},     {t.Lower, 0xDF, 0xFF},     {t.Lower, 0xA8, 0xB8},
      {t.Lower, 'A', 'a'},       {t.Lower, 'a', 'a'},       {t.Lower, 0xB9, 0xB9},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.table[c.from], c.to) << std::hex << "from 0x" << c.from;
  }
  for (int b = 1; b < 128; ++b) {
    EXPECT_EQ(t.AnsiToOem[b], b);
    EXPECT_EQ(t.OemToAnsi[b], b);
  }
}

TEST(CodePagesTest, NamesEqualIgnoreCase) {
  test::ExpectNameComparisons({
      {"[", "{", false},
      {"\xC0", "\x80", false},
      {"\xE5", "\xB8", false},  // е is not ё
  });
}

// ---- other settings, each in a child process -----------------------------------------------

TEST(CodePagesTest, UnsetAndExplicitDefaultGiveTheSameTables) {
  const platform::CodePageTables& t = platform::CodePages();
  const std::string mine = "ok " + Hex(t.AnsiToOem, 256) + Hex(t.OemToAnsi, 256) +
                           Hex(t.Upper, 256) + Hex(t.Lower, 256);
  EXPECT_EQ(RunChild(nullptr), mine);
  EXPECT_EQ(RunChild("1251,866"), mine);
}

TEST(CodePagesTest, WesternPair) {
  const std::string report = RunChild("1252,850");
  ASSERT_EQ(report.rfind("ok ", 0), 0u) << report;
  struct Case {
    int table, from, to;
  };
  const Case cases[] = {
      {kAnsiToOem, 0xC4, 0x8E},  // Ä
      {kAnsiToOem, 0xE9, 0x82},  // é
      {kAnsiToOem, 0x80, '?'},   // € is not in 850
      {kAnsiToOem, 'A', 'A'},
      {kOemToAnsi, 0x8E, 0xC4},
      {kOemToAnsi, 0x82, 0xE9},
      {kUpper, 0xE9, 0xC9},
      {kUpper, 0xE0, 0xC0},
      {kLower, 0xC9, 0xE9},
      {kLower, 0xDF, 0xDF},  // ß
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ReportedByte(report, c.table, c.from), c.to)
        << "table " << c.table << std::hex << " from 0x" << c.from;
  }
}

TEST(CodePagesTest, SelectedPairInThisProcess) {
  const std::string byDefault = Report();
  const std::string western = RunChild("1252,850");
  ASSERT_EQ(western.rfind("ok ", 0), 0u) << western;

  platform::SelectCodePages("1252,850");
  EXPECT_EQ(Report(), western);
  try {
    platform::SelectCodePages("9999,866");
    ADD_FAILURE() << "an unsupported pair was selected";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Unsupported code page setting: 9999,866");
  }
  EXPECT_EQ(Report(), western);  // a refused pair leaves the one before
  platform::SelectCodePages("1251,866");
  EXPECT_EQ(Report(), byDefault);
}

TEST(CodePagesTest, UnsupportedSettings) {
  const char* settings[] = {"",          "1251",         "1251;866", "1251,",
                            ",866",      "abc,866",      " 1251,866", "1251,866 ",
                            "1251,866,437", "9999,866",  "1251,9999", "932,866"};
  for (const char* setting : settings) {
    const std::string message = std::string("Exception: Unsupported code page setting: ") + setting;
    EXPECT_EQ(RunChild(setting), message + " | " + message);
  }
}

}  // namespace
}  // namespace velkorin
