// The fast paths against the general path: one conversion run twice in this process, once with
// every fast path on and once with all of them off (gFastPaths), must print the same console
// lines and write the same DBF bytes. The input is ConversionFuzz's: a byte that chooses the
// code-page pair, a byte that chooses the options, then a structure description and a CSV file
// parted by the line "%%".
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "app/Velkorin.h"
#include "fuzz/FuzzSupport.h"
#include "tables/FastPaths.h"

using namespace velkorin;
using fuzz::Check;

namespace {

constexpr std::string_view kParting = "\n%%\n";
constexpr const char* kOptions[] = {"--mark-codepage", "--blank-fill", "--pad-short-lines"};
constexpr const char* kEncodings[] = {nullptr, "--input-encoding=ansi", "--input-encoding=oem",
                                      "--input-encoding=utf-8"};
constexpr int kEncodingShift = 3;
constexpr size_t kHeaderDateAt = 1;  // the header's date bytes may differ across midnight
constexpr size_t kHeaderDateSize = 3;

struct Result {
  int status;
  std::string console;
  std::string dbf;  // empty when the run made no file
};

Result Convert(const std::vector<std::string>& args, const std::string& output, bool fast) {
  const test::TempDir& dir = fuzz::ScratchDir();
  unlink(output.c_str());
  if (ftruncate(STDOUT_FILENO, 0) != 0 || lseek(STDOUT_FILENO, 0, SEEK_SET) != 0)
    fuzz::Fail("cannot reset the console file");
  gFastPaths = fast;
  Result result{RunVelkorin(args), {}, {}};
  gFastPaths = true;
  // Progress lines come with the clock, not with the input.
  const std::string printed = test::ReadFile(dir.File("console.txt"));
  for (std::string_view all = printed; !all.empty();) {
    const size_t end = all.find('\n');
    const std::string_view line = all.substr(0, end == std::string_view::npos ? all.size() : end + 1);
    if (!line.starts_with("...processing line")) result.console += line;
    all.remove_prefix(line.size());
  }
  if (std::filesystem::exists(output)) {
    result.dbf = test::ReadFile(output);
    if (result.dbf.size() >= kHeaderDateAt + kHeaderDateSize)
      result.dbf.replace(kHeaderDateAt, kHeaderDateSize, kHeaderDateSize, '\0');
  }
  return result;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const std::string console = fuzz::ScratchDir().File("console.txt");
  const int fd = open(console.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0 || dup2(fd, STDOUT_FILENO) < 0) fuzz::Fail("cannot redirect standard output");
  close(fd);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return -1;
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 2, size - 2);
  const size_t parting = bytes.find(kParting);
  if (parting == std::string_view::npos) return -1;
  fuzz::SelectCodePagePair(data[0]);

  const test::TempDir& dir = fuzz::ScratchDir();
  const std::string structure = dir.File("s.csv");
  const std::string input = dir.File("in.csv");
  const std::string output = dir.File("out.dbf");
  test::WriteFile(structure, bytes.substr(0, parting));
  test::WriteFile(input, bytes.substr(parting + kParting.size()));

  std::vector<std::string> args;
  for (size_t bit = 0; bit < std::size(kOptions); ++bit) {
    if (data[1] & (1u << bit)) args.emplace_back(kOptions[bit]);
  }
  if (const char* encoding = kEncodings[(data[1] >> kEncodingShift) & 3]) args.emplace_back(encoding);
  args.insert(args.end(), {input, output, structure});

  const Result fast = Convert(args, output, true);
  const Result general = Convert(args, output, false);
  Check(fast.status == general.status, "the same exit status", fast.console);
  Check(fast.console == general.console, "the same console lines", general.console);
  Check(fast.dbf == general.dbf, "the same DBF bytes", fast.console);
  return 0;
}
