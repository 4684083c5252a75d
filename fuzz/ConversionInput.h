// The input layout of the targets that run whole conversions (ConversionFuzz, FastPathsFuzz):
// one byte that chooses the code-page pair (kCodePagePairs), one byte that chooses the options
// (kOptionBits), then a structure description and a CSV file, in that order, parted by the line
// "%%" (the bytes LF % % LF). The console goes to a file of the scratch folder.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/FuzzSupport.h"

namespace velkorin::fuzz {

// The options byte: one bit per flag, and two bits for the input encoding.
inline constexpr uint8_t kMarkCodepageBit = 1;
inline constexpr uint8_t kBlankFillBit = 2;
inline constexpr uint8_t kPadShortLinesBit = 4;
inline constexpr int kEncodingShift = 3;

// Where the console lines go: a file read back after every run.
inline std::string ConsoleFile() { return ScratchDir().File("console.txt"); }

// Sends standard output to ConsoleFile(); for LLVMFuzzerInitialize.
inline void RedirectConsole() {
  const std::string console = ConsoleFile();
  const int fd = open(console.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0 || dup2(fd, STDOUT_FILENO) < 0) Fail("cannot redirect standard output");
  close(fd);
}

// Empties the console file before a run, and removes the DBF an earlier run left.
inline void ResetRun(const std::string& output) {
  unlink(output.c_str());
  if (ftruncate(STDOUT_FILENO, 0) != 0 || lseek(STDOUT_FILENO, 0, SEEK_SET) != 0)
    Fail("cannot reset the console file");
}

struct ConversionRun {
  std::vector<std::string> args;  // the options, then the three file names
  std::string output;             // the DBF's name
  uint8_t options;                // the options byte
};

// Selects the code-page pair and writes the structure and the CSV to the scratch folder; none
// for an input not of this layout.
inline std::optional<ConversionRun> PrepareConversion(const uint8_t* data, size_t size) {
  constexpr std::string_view kParting = "\n%%\n";
  constexpr const char* kEncodingOptions[] = {nullptr, "--input-encoding=ansi",
                                              "--input-encoding=oem", "--input-encoding=utf-8"};
  if (size < 2) return std::nullopt;
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 2, size - 2);
  const size_t parting = bytes.find(kParting);
  if (parting == std::string_view::npos) return std::nullopt;
  SelectCodePagePair(data[0]);

  const test::TempDir& dir = ScratchDir();
  ConversionRun run{{}, dir.File("out.dbf"), data[1]};
  const std::string structure = dir.File("s.csv");
  const std::string input = dir.File("in.csv");
  test::WriteFile(structure, bytes.substr(0, parting));
  test::WriteFile(input, bytes.substr(parting + kParting.size()));
  if (run.options & kMarkCodepageBit) run.args.emplace_back("--mark-codepage");
  if (run.options & kBlankFillBit) run.args.emplace_back("--blank-fill");
  if (run.options & kPadShortLinesBit) run.args.emplace_back("--pad-short-lines");
  if (const char* encoding = kEncodingOptions[(run.options >> kEncodingShift) & 3])
    run.args.emplace_back(encoding);
  run.args.insert(run.args.end(), {input, run.output, structure});
  return run;
}

}  // namespace velkorin::fuzz
