// A run killed part-way (kill -9, an out-of-memory kill, a job runner's timeout) leaves a table
// whose header counts the records that reached the file, as the readers that trust the count
// (python-dbf, GDAL) and the one that reads to the end (dbfread) all see.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "RunProgram.h"

namespace velkorin::test {
namespace {

constexpr char kPython[] = "/usr/bin/python3";
constexpr char kOgrinfo[] = "/usr/bin/ogrinfo";
constexpr int kLines = 1000000;
constexpr uint32_t kHeaderLength = 97;     // two fields
constexpr uint32_t kRecordLength = 19;     // NAME C(10), BORN D
constexpr uint32_t kBufferBytes = 1048576;  // the writer's buffer: what may be written uncounted

uint32_t Le32(const std::string& bytes, size_t at) {
  uint32_t value = 0;
  for (size_t i = 4; i-- > 0;) value = value << 8 | static_cast<uint8_t>(bytes[at + i]);
  return value;
}

int64_t SizeOf(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? st.st_size : -1;
}

// The count each Python reader gives: dbfread (which reads to the end of the file), then
// python-dbf (which trusts the header), a line each.
std::string PythonCounts(const std::string& path) {
  return RunProgram(kPython, {"-c",
                              "import sys, dbf, dbfread\n"
                              "print(len(dbfread.DBF(sys.argv[1])))\n"
                              "t = dbf.Table(sys.argv[1]); t.open(dbf.READ_ONLY); print(len(t))",
                              path})
      .out;
}
// The count GDAL gives.
std::string GdalCount(const std::string& path) {
  const std::string out = RunProgram(kOgrinfo, {"-ro", "-so", "-al", path}).out;
  const std::string label = "Feature Count: ";
  const size_t at = out.find(label);
  if (at == std::string::npos) return out;
  return out.substr(at + label.size(), out.find('\n', at) - at - label.size()) + "\n";
}

class KilledRun : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string input = "Name;Born\n";
    input.reserve(static_cast<size_t>(kLines) * 18);
    for (int i = 0; i < kLines; ++i) input += "N" + std::to_string(i) + ";20110201\n";
    WriteFile(program_.File("in.csv"), input);
    WriteFile(program_.File("s.csv"), "NameCSV;NameDBF;Type;Size\nName;NAME;C;10\nBorn;BORN;D;8\n");
  }

  // Starts the conversion, output to the null device.
  pid_t Start() {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addchdir_np(&actions, program_.Dir().Path().c_str());
    std::vector<std::string> args = {program_.Exe(), "in.csv", "out.dbf", "s.csv"};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, program_.Exe().c_str(), &actions, nullptr, argv.data(), environ) != 0)
      pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
  }

  ProgramCopy program_;
};

TEST_F(KilledRun, HeaderCountsWhatReachedTheFile) {
  ASSERT_EQ(RunProgram(kPython, {"-c", "import dbfread, dbf"}).status, 0)
      << "python3-dbfread and python3-dbf are needed (.ci/run installs them)";
  ASSERT_EQ(RunProgram(kOgrinfo, {"--version"}).status, 0) << "GDAL's ogrinfo is needed";
  const std::string path = program_.File("out.dbf");
  // Killed once the file holds about a twentieth, a tenth and a fifth of the 19 MB of records:
  // past one buffer, past a progress line's header (every half second) or not, as it comes.
  for (const int64_t moment : {1'000'000, 2'000'000, 4'000'000}) {
    SCOPED_TRACE("killed past " + std::to_string(moment) + " bytes");
    std::filesystem::remove(path);
    const pid_t pid = Start();
    ASSERT_GT(pid, 0);
    // Stopped, the program writes nothing while the file is looked at. It is killed at a stop
    // where its header counts every whole record (between the records and their count it
    // goes on a little); at every stop the count is at most one buffer behind.
    std::string bytes;
    bool killed = false;
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!killed && std::chrono::steady_clock::now() < deadline) {
      if (waitpid(pid, &status, WNOHANG) == pid) break;  // ended before the moment
      if (SizeOf(path) < moment) {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        continue;
      }
      kill(pid, SIGSTOP);
      ASSERT_EQ(waitpid(pid, &status, WUNTRACED), pid);
      ASSERT_TRUE(WIFSTOPPED(status));
      bytes = ReadFile(path);
      const uint64_t records = (bytes.size() - kHeaderLength) / kRecordLength;
      const uint32_t count = Le32(bytes, 4);
      ASSERT_LE(count, records);
      ASSERT_LE((records - count) * kRecordLength, kBufferBytes);
      if (count == records) {
        kill(pid, SIGKILL);
        killed = true;
      } else {
        kill(pid, SIGCONT);
      }
    }
    ASSERT_TRUE(killed) << "the run ended before it could be killed";
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);

    // What the kill left: the file as it stood at the last stop.
    ASSERT_EQ(ReadFile(path), bytes);
    const uint32_t count = Le32(bytes, 4);
    EXPECT_EQ(bytes.size(), kHeaderLength + uint64_t{count} * kRecordLength);
    EXPECT_GE(uint64_t{count} * kRecordLength, static_cast<uint64_t>(moment) - kHeaderLength);
    EXPECT_EQ(bytes.substr(kHeaderLength + (count - 1) * kRecordLength),
              " N" + std::to_string(count - 1) +
                  std::string(9 - std::to_string(count - 1).size(), '\0') + "20110201");
    const std::string counted = std::to_string(count) + "\n";
    EXPECT_EQ(PythonCounts(path), counted + counted);
    EXPECT_EQ(GdalCount(path), counted);
  }
}

}  // namespace
}  // namespace velkorin::test
