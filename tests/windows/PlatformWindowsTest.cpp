// The Windows platform layer on the system's own services. The code-page cases are written for
// a Russian setting (ANSI 1251, OEM 866), the one the Windows CI runs under.
#include <gtest/gtest.h>
#include "platform/windows/Win32.h"

#include <cstdint>
#include <string>
#include <vector>

#include "NameComparisonCases.h"
#include "TestSupport.h"
#include "windows/Holder.h"
#include "files/MyFilesLite.h"
#include "io/Errors.h"
#include "platform/Platform.h"
#include "io/TextInput.h"

namespace velkorin {
namespace {

using test::Holder;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// The system error of opening the file as another program would, 0 when it opens.
DWORD OpenError(const std::string& path, DWORD access, DWORD share) {
  Holder other(path, access, share);
  return other.Held() ? 0 : GetLastError();
}

int64_t SizeOf(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return -1;
  return static_cast<int64_t>(data.nFileSizeHigh) << 32 | data.nFileSizeLow;
}

template <class Action>
std::string IoErrorOf(Action&& action) {
  try {
    action();
  } catch (const EInOutError& e) {
    return e.Message();
  }
  return "no error";
}

bool RussianSetting() { return GetACP() == 1251 && GetOEMCP() == 866; }

TEST(PlatformWindows, HostNames) {
  EXPECT_EQ(platform::ProgramName(), "velkorin.exe");
  EXPECT_EQ(platform::ConsoleLineEnd(), "\r\n");
  EXPECT_EQ(platform::HostPathFlavour(), platform::PathFlavour::Windows);
  // A Windows name: drive, backslashes, this program's own file name.
  const std::string exe = platform::ExecutablePath();
  ASSERT_GT(exe.size(), 3u);
  EXPECT_EQ(exe.substr(1, 2), ":\\") << exe;
  EXPECT_EQ(ExtractFileName(exe), "windows_PlatformWindowsTest.exe") << exe;
}

TEST(PlatformWindows, CodePageTablesOfTheRussianSetting) {
  if (!RussianSetting()) GTEST_SKIP() << "written for ANSI 1251 and OEM 866";
  const platform::CodePageTables& t = platform::CodePages();
  struct Case {
    const unsigned char* table;
    int from, to;
  };
  const Case cases[] = {
      // А а я Ё ё, the no-break space; the zero byte is kept by the buffer forms.
      {t.AnsiToOem, 0xC0, 0x80}, {t.AnsiToOem, 0xE0, 0xA0}, {t.AnsiToOem, 0xFF, 0xEF},
      {t.AnsiToOem, 0xA8, 0xF0}, {t.AnsiToOem, 0xB8, 0xF1}, {t.AnsiToOem, 0xA0, 0xFF},
      {t.AnsiToOem, 0x00, 0x00}, {t.AnsiToOem, 'z', 'z'},
      // « and ’, which 866 lacks: "?" for the program's stand-ins, not the system's best fit
      {t.AnsiToOem, 0xAB, '?'},  {t.AnsiToOem, 0x92, '?'},
      {t.OemToAnsi, 0x80, 0xC0}, {t.OemToAnsi, 0xA0, 0xE0}, {t.OemToAnsi, 0xEF, 0xFF},
      {t.OemToAnsi, 0xF0, 0xA8}, {t.OemToAnsi, 0xF1, 0xB8}, {t.OemToAnsi, 0x00, 0x00},
      {t.Upper, 0xE0, 0xC0},     {t.Upper, 0xFF, 0xDF},     {t.Upper, 0xB8, 0xA8},
      {t.Upper, 'a', 'A'},       {t.Upper, 0xC0, 0xC0},     {t.Upper, '{', '{'},
      {t.Lower, 0xC0, 0xE0},     {t.Lower, 0xDF, 0xFF},     {t.Lower, 0xA8, 0xB8},
      {t.Lower, 'Z', 'z'},       {t.Lower, 0xE0, 0xE0},
  };
  for (const Case& c : cases) EXPECT_EQ(c.table[c.from], c.to) << std::hex << "from 0x" << c.from;
}

TEST(PlatformWindows, NoOtherCodePagePairCanBeSelected) {
  const platform::CodePageTables& before = platform::CodePages();
  try {
    platform::SelectCodePages("1252,850");
    ADD_FAILURE() << "another pair was selected";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Unsupported code page setting: 1252,850");
  }
  EXPECT_EQ(&platform::CodePages(), &before);
}

TEST(PlatformWindows, NamesEqualIgnoreCase) {
  if (!RussianSetting()) GTEST_SKIP() << "written for ANSI 1251";
  test::ExpectNameComparisons({});
}

TEST(PlatformWindows, FileExistsAndIsDirectory) {
  TempDir dir;
  const std::string file = dir.File("in.csv");
  WriteFile(file, "a;b\r\n");
  const std::string sub = dir.File("sub");
  ASSERT_TRUE(std::filesystem::create_directory(sub));
  const std::string missing = dir.File("missing.csv");

  EXPECT_TRUE(FileExists(file));
  EXPECT_FALSE(IsDirectory(file));
  EXPECT_FALSE(FileExists(sub));
  EXPECT_TRUE(IsDirectory(sub));
  EXPECT_FALSE(FileExists(missing));
  EXPECT_FALSE(IsDirectory(missing));
  EXPECT_FALSE(FileExists(""));
  EXPECT_FALSE(IsDirectory(""));
  // Held by another program with no sharing at all, the file still exists.
  Holder other(file, GENERIC_READ | GENERIC_WRITE, 0);
  ASSERT_TRUE(other.Held());
  EXPECT_TRUE(FileExists(file));
}

TEST(PlatformWindows, RemoveFile) {
  TempDir dir;
  const std::string file = dir.File("out.dbf");
  WriteFile(file, "x");
  EXPECT_TRUE(RemoveFile(file, true, false));
  EXPECT_FALSE(std::filesystem::exists(file));
  EXPECT_FALSE(RemoveFile(file, true, false));

  // A read-only file stays.
  WriteFile(file, "x");
  ASSERT_TRUE(SetFileAttributesA(file.c_str(), FILE_ATTRIBUTE_READONLY));
  EXPECT_FALSE(RemoveFile(file, true, false));
  EXPECT_EQ(ReadFile(file), "x");
  ASSERT_TRUE(SetFileAttributesA(file.c_str(), FILE_ATTRIBUTE_NORMAL));

  // So does one that another program holds without sharing its deletion.
  {
    Holder other(file, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE);
    ASSERT_TRUE(other.Held());
    EXPECT_FALSE(RemoveFile(file, true, false));
  }
  EXPECT_EQ(ReadFile(file), "x");

  // A directory goes with its contents, through the shell, silently.
  const std::string sub = dir.File("sub");
  ASSERT_TRUE(std::filesystem::create_directory(sub));
  WriteFile(dir.File("sub\\inner.csv"), "x");
  EXPECT_TRUE(RemoveFile(sub, true, false));
  EXPECT_FALSE(std::filesystem::exists(sub));
}

TEST(PlatformWindows, InputSharing) {
  TempDir dir;
  const std::string file = dir.File("in.csv");
  WriteFile(file, "a;b\r\n1;2");

  // Another program writing the file: refused with the system's sharing violation, 32.
  {
    Holder writer(file, GENERIC_WRITE, FILE_SHARE_READ);
    ASSERT_TRUE(writer.Held());
    EXPECT_EQ(IoErrorOf([&] { TextInput().Open(file); }), "I/O error 32");
  }
  // Another program reading it is no obstacle.
  Holder reader(file, GENERIC_READ, FILE_SHARE_READ);
  ASSERT_TRUE(reader.Held());
  TextInput input;
  input.Open(file);
  // While it is read, others may read it too, but not write it.
  EXPECT_EQ(OpenError(file, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE), 0u);
  EXPECT_EQ(OpenError(file, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE),
            static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  EXPECT_EQ(input.ReadLine(), "a;b");
  EXPECT_EQ(input.ReadLine(), "1;2");
  EXPECT_TRUE(input.Eof());
  input.Close();
}

TEST(PlatformWindows, InputOpenFailures) {
  TempDir dir;
  EXPECT_EQ(IoErrorOf([&] { TextInput().Open(dir.File("missing.csv")); }), "File not found");
  EXPECT_EQ(IoErrorOf([&] { TextInput().Open(dir.File("missing\\in.csv")); }), "Invalid filename");
  EXPECT_EQ(IoErrorOf([&] { TextInput().Open(dir.Path().string()); }), "File access denied");
}

TEST(PlatformWindows, OutputIsHeldAloneAndHas64BitPositions) {
  TempDir dir;
  const std::string file = dir.File("out.dbf");
  WriteFile(file, "an older and longer content");
  constexpr int64_t kFiveGiB = int64_t{5} << 30;
  {
    platform::OutputFile out(file);
    EXPECT_EQ(SizeOf(file), 0);
    // Other programs may read it while it is written, but none may write it.
    EXPECT_EQ(OpenError(file, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE), 0u);
    EXPECT_EQ(OpenError(file, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE),
              static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    out.Write("abc", 3);
    EXPECT_EQ(out.Position(), 3);
    // Setting the end moves no data, so a size past 4 GiB costs nothing.
    out.Truncate(kFiveGiB);
    EXPECT_EQ(out.Position(), kFiveGiB);
    EXPECT_EQ(SizeOf(file), kFiveGiB);
    out.Truncate(2);
    out.Write("Z", 1);
    out.Seek(0);
    out.Write("A", 1);
    out.Close();
  }
  EXPECT_EQ(ReadFile(file), "AbZ");
}

TEST(PlatformWindows, OutputCreationFailures) {
  TempDir dir;
  EXPECT_EQ(IoErrorOf([&] { platform::OutputFile(dir.File("missing\\out.dbf")); }),
            "Invalid filename");
  EXPECT_EQ(IoErrorOf([&] { platform::OutputFile(dir.Path().string()); }), "File access denied");
  const std::string held = dir.File("held.dbf");
  WriteFile(held, "x");
  {
    // A reader does not stop the run; another writer does.
    Holder reader(held, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE);
    ASSERT_TRUE(reader.Held());
    EXPECT_EQ(IoErrorOf([&] { platform::OutputFile{held}; }), "no error");
  }
  Holder writer(held, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE);
  ASSERT_TRUE(writer.Held());
  EXPECT_EQ(IoErrorOf([&] { platform::OutputFile{held}; }), "I/O error 32");
}

}  // namespace
}  // namespace velkorin
