// The host's output file: what Discard removes and what it leaves.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "TestSupport.h"
#include "platform/Platform.h"

namespace velkorin {
namespace {

using test::ReadFile;
using test::TempDir;
using test::WriteFile;

TEST(OutputFileTest, DiscardRemovesTheFileItMade) {
  TempDir dir;
  const std::string path = dir.File("out.dbf");
  std::unique_ptr<OutputFile> file = platform::OpenOutputFile(path);
  file->Write("abc", 3);
  EXPECT_EQ(file->Position(), 3);
  file->Discard();
  EXPECT_FALSE(std::filesystem::exists(path));
  file->Close();  // closed already: nothing more to do
}

TEST(OutputFileTest, CloseKeepsTheFile) {
  TempDir dir;
  const std::string path = dir.File("out.dbf");
  std::unique_ptr<OutputFile> file = platform::OpenOutputFile(path);
  file->Write("abcdef", 6);
  file->Truncate(4);
  file->Close();
  file->Close();
  EXPECT_EQ(ReadFile(path), "abcd");
}

#ifndef _WIN32  // Windows' exclusive hold keeps the name from being taken while the file is open
TEST(OutputFileTest, DiscardLeavesAnotherFileUnderTheName) {
  TempDir dir;
  const std::string path = dir.File("out.dbf");
  std::unique_ptr<OutputFile> file = platform::OpenOutputFile(path);
  std::filesystem::rename(path, dir.File("moved.dbf"));
  WriteFile(path, "someone else's");
  file->Discard();
  EXPECT_EQ(ReadFile(path), "someone else's");
  EXPECT_TRUE(std::filesystem::exists(dir.File("moved.dbf")));
}
#endif

}  // namespace
}  // namespace velkorin
