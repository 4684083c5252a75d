// Writes the disk refuses: the error raised, and the table left behind when the disk stops
// taking bytes part-way through the records.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "TestSupport.h"
#include "dbf/DbfTestSupport.h"
#include "dbf/MyDBFLite.h"

namespace velkorin {
namespace {

using namespace std::string_literals;
using test::Bytes;
using test::ExpectError;
using test::ReadFile;
using test::TempDir;
using test::Today20110305;
using test::Values;

TEST(MyDBFWriteFailureTest, NothingCanBeWritten) {
  TMyDBF writer("/dev/full", Today20110305);
  writer.Fields.Add("NAME", 'C', 10);
  ExpectError([&] { writer.WriteStructure(); }, "EWriteError", "Stream write error");
  ExpectError([&] { writer.Close(); }, "EWriteError", "Stream write error");
  writer.Close();  // released already: nothing more to do
}

// What the child process saw, as its exit status.
enum ChildResult {
  kChildOk = 0,
  kNoWriteError = 10,
  kOtherError = 11,
  kWrongCount = 12,
};

// Runs in a child whose files may not grow beyond limit bytes: appends records numbered from 0
// in NAME until they are all in or the disk refuses, then releases the writer.
int WriteUntilTheLimit(const std::string& path, rlim_t limit, int records, int wholeRecords) {
  signal(SIGXFSZ, SIG_IGN);
  const rlimit fileSize = {limit, limit};
  if (setrlimit(RLIMIT_FSIZE, &fileSize) != 0) return kOtherError;
  bool writeError = false;
  try {
    TMyDBF writer(path, Today20110305);
    writer.Fields.Add("NAME", 'C', 10);
    writer.Fields.Add("BORN", 'D', 8);
    writer.WriteStructure();  // header 97, record 19
    try {
      char name[16];
      for (int i = 0; i < records; ++i) {
        std::snprintf(name, sizeof name, "%010d", i);
        writer.AppendRecord(Values({{name, 0}, {"01.02.2011", 1}}), false);
      }
    } catch (const EWriteError& e) {
      writeError = e.Message() == "Stream write error";
      if (writer.RecordCount() != wholeRecords) return kWrongCount;
    }
    try {
      writer.Close();
    } catch (const EWriteError& e) {
      writeError = e.Message() == "Stream write error";
    }
    if (writer.RecordCount() != wholeRecords) return kWrongCount;
  } catch (const Exception&) {
    return kOtherError;
  }
  return writeError ? kChildOk : kNoWriteError;
}

TEST(MyDBFWriteFailureTest, DiskLimitAmidTheRecordsKeepsAValidTable) {
  struct {
    const char* title;
    rlim_t limit;  // 97 + 19 x whole + 7: the limit cuts a record
    int records;
    int wholeRecords;
    std::string countBytes;
    const char* lastName;
  } const cases[] = {
      {"while appending", 380104, 30000, 20000, Bytes({0x20, 0x4E, 0x00, 0x00}), "0000019999"},
      {"at the release", 2004, 1000, 100, Bytes({0x64, 0x00, 0x00, 0x00}), "0000000099"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    TempDir dir;
    const std::string path = dir.File("out.dbf");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) _exit(WriteUntilTheLimit(path, c.limit, c.records, c.wholeRecords));
    int status = 0;
    ASSERT_EQ(child, waitpid(child, &status, 0));
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(kChildOk, WEXITSTATUS(status));

    const std::string file = ReadFile(path);
    ASSERT_EQ(97u + 19u * c.wholeRecords + 1u, file.size());
    EXPECT_EQ(c.countBytes, file.substr(4, 4));
    const std::string last = file.substr(file.size() - 20);
    EXPECT_EQ(" "s + c.lastName + "20110201" + Bytes({0x1A}), last);
  }
}

}  // namespace
}  // namespace velkorin
