// The fast paths against the general path: one conversion run twice in this process, once with
// every fast path on and once with all of them off (gFastPaths), must print the same console
// lines and write the same DBF bytes; so must the structure draft of the same input. The input
// is ConversionFuzz's (fuzz/ConversionInput.h).
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/Velkorin.h"
#include "fuzz/ConversionInput.h"
#include "io/FastPaths.h"

using namespace velkorin;
using fuzz::Check;

namespace {

constexpr size_t kHeaderDateAt = 1;  // the header's date bytes may differ across midnight
constexpr size_t kHeaderDateSize = 3;

struct Result {
  int status;
  std::string console;
  std::string dbf;  // empty when the run made no file
};

Result Convert(const std::vector<std::string>& args, const std::string& output, bool fast) {
  fuzz::ResetRun(output);
  gFastPaths = fast;
  Result result{RunVelkorin(args), {}, {}};
  gFastPaths = true;
  // Progress lines come with the clock, not with the input.
  const std::string printed = test::ReadFile(fuzz::ConsoleFile());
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
  fuzz::RedirectConsole();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::optional<fuzz::ConversionRun> run = fuzz::PrepareConversion(data, size);
  if (!run) return -1;
  const Result fast = Convert(run->args, run->output, true);
  const Result general = Convert(run->args, run->output, false);
  Check(fast.status == general.status, "the same exit status", fast.console);
  Check(fast.console == general.console, "the same console lines", general.console);
  Check(fast.dbf == general.dbf, "the same DBF bytes", fast.console);
  // The structure draft of the same input (the DBF's name stands for the draft's).
  std::vector<std::string> describe = run->args;
  describe.pop_back();
  describe.insert(describe.end() - 2, "--describe");
  const Result fastDraft = Convert(describe, run->output, true);
  const Result generalDraft = Convert(describe, run->output, false);
  Check(fastDraft.status == generalDraft.status, "the same exit status", fastDraft.console);
  Check(fastDraft.console == generalDraft.console, "the same console lines", generalDraft.console);
  Check(fastDraft.dbf == generalDraft.dbf, "the same draft", fastDraft.console);
  return 0;
}
