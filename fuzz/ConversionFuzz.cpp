// A whole conversion run, in this process, on an input laid out as fuzz/ConversionInput.h says
// (the code-page pair, the options, a structure description and a CSV file). After the run, the
// console must show at most one error line, as its last line, agreeing with the exit status, and the
// DBF file, when the run made one, must be a valid table whose header counts exactly the
// records in it. The run is made twice, with one thread and with two workers and a block
// boundary after every line: both must give the same exit status, console lines (the progress
// lines aside, which follow the clock), DBF bytes and memo file bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/Velkorin.h"
#include "fuzz/ConversionInput.h"

using namespace velkorin;
using fuzz::Check;

namespace {

constexpr std::string_view kErrorPrefix = "***ERROR: ";

uint32_t Le(std::string_view bytes, size_t at, size_t length) {
  uint32_t value = 0;
  for (size_t i = length; i-- > 0;) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

// An N field: all blanks, all asterisks, or blanks, an optional "-", digits and, with decimals,
// "." and exactly that many digits.
void CheckNumber(std::string_view field, uint32_t decimals) {
  if (field.find_first_not_of(' ') == std::string_view::npos) return;
  if (field.find_first_not_of('*') == std::string_view::npos) return;
  std::string_view number = field.substr(field.find_first_not_of(' '));
  if (number[0] == '-') number.remove_prefix(1);
  const size_t integers = number.size() - (decimals > 0 ? decimals + 1 : 0);
  Check(number.size() > (decimals > 0 ? decimals + 1 : 0), "a number has integer digits", field);
  Check(number.substr(0, integers).find_first_not_of("0123456789") == std::string_view::npos,
        "integer digits", field);
  if (decimals > 0) {
    Check(number[integers] == '.', "the decimal point", field);
    Check(number.substr(integers + 1).find_first_not_of("0123456789") == std::string_view::npos,
          "decimal digits", field);
  }
}

void CheckDbf(std::string_view dbf, bool blankFill) {
  Check(dbf.size() >= 33, "a DBF file holds at least a header and its end");
  Check(dbf[0] == '\x03' || dbf[0] == '\x83', "version byte 0x03, or 0x83 with memo fields");
  const uint32_t count = Le(dbf, 4, 4);
  const uint32_t headerLength = Le(dbf, 8, 2);
  const uint32_t recordLength = Le(dbf, 10, 2);
  Check(headerLength >= 33 && (headerLength - 33) % 32 == 0, "header length 32 x fields + 33");
  const uint32_t fields = (headerLength - 33) / 32;
  if (recordLength == 0) {
    // Released before any structure was written: the header alone, then 0x1A.
    Check(fields == 0 && count == 0 && dbf.size() == 33 && dbf[32] == '\x1a',
          "a file without structure is the bare header and 0x1A");
    return;
  }
  Check(headerLength < dbf.size(), "the header fits the file");
  Check(dbf[headerLength - 1] == '\x0d', "the terminator 0x0D ends the header");

  uint32_t displacement = 1;
  std::vector<uint32_t> dates;  // the displacement of every date field
  struct Number {
    uint32_t at, width, decimals;
  };
  std::vector<Number> numbers;
  std::vector<uint32_t> logicals;
  std::vector<uint32_t> memos;
  for (uint32_t i = 0; i < fields; ++i) {
    const std::string_view d = dbf.substr(32 + 32 * i, 32);
    Check(d[0] != '\0' && d[10] == '\0', "a field name of 1 to 10 bytes");
    Check(d[11] == 'C' || d[11] == 'D' || d[11] == 'N' || d[11] == 'L' || d[11] == 'M',
          "type C, D, N, L or M");
    Check(Le(d, 12, 4) == displacement, "the displacement follows the widths before");
    const uint32_t width = static_cast<unsigned char>(d[16]);
    const uint32_t decimals = static_cast<unsigned char>(d[17]);
    Check(d[11] == 'N' || decimals == 0, "only a number has decimals");
    if (d[11] == 'D') {
      Check(width == 8, "a date field is 8 wide");
      dates.push_back(displacement);
    } else if (d[11] == 'N') {
      Check(width >= 1 && width <= 20 && decimals <= 15 && (decimals == 0 || decimals + 2 <= width),
            "a number is 1 to 20 wide with up to 15 decimals, leaving room for 0.");
      numbers.push_back({displacement, width, decimals});
    } else if (d[11] == 'L') {
      Check(width == 1, "a logical field is 1 wide");
      logicals.push_back(displacement);
    } else if (d[11] == 'M') {
      Check(width == 10, "a memo field is 10 wide");
      memos.push_back(displacement);
    }
    displacement += width;
  }
  Check(recordLength == displacement, "record length 1 + the widths");
  Check((dbf[0] == '\x83') == !memos.empty(), "version byte 0x83 exactly with memo fields");
  Check(dbf.size() == headerLength + uint64_t{count} * recordLength + 1,
        "file size = header length + count x record length + 1");
  Check(dbf.back() == '\x1a', "the file ends with 0x1A");

  for (uint32_t r = 0; r < count; ++r) {
    const std::string_view record = dbf.substr(headerLength + uint64_t{r} * recordLength, recordLength);
    Check(record[0] == ' ', "the live-record flag 0x20");
    for (const uint32_t at : dates) {
      const std::string_view day = record.substr(at, 8);
      const bool digits = day.find_first_not_of("0123456789") == std::string_view::npos;
      const bool empty = day.find_first_not_of(blankFill ? ' ' : '\0') == std::string_view::npos;
      Check(digits || empty, "a date field holds 8 digits or its fill", day);
    }
    for (const Number& n : numbers) CheckNumber(record.substr(n.at, n.width), n.decimals);
    for (const uint32_t at : logicals) {
      Check(record[at] == 'T' || record[at] == 'F' || record[at] == '?', "a logical holds T, F or ?");
    }
    for (const uint32_t at : memos) {
      // Blanks for no memo, else the first block's number right-aligned (block 0 is the header).
      const std::string_view block = record.substr(at, 10);
      const size_t digitsAt = block.find_first_not_of(' ');
      Check(digitsAt == std::string_view::npos ||
                (block.substr(digitsAt).find_first_not_of("0123456789") == std::string_view::npos &&
                 block[digitsAt] != '0'),
            "a memo field holds blanks or a block number", block);
    }
  }
}

void CheckConsole(std::string_view out, int status) {
  Check(status == 0 || status == 1, "exit status 0 or 1");
  Check(!out.empty() && out.back() == '\n', "the console ends with a whole line");
  std::vector<std::string_view> lines;
  for (size_t at = 0; at < out.size();) {
    const size_t end = out.find('\n', at);
    lines.push_back(out.substr(at, end - at));
    at = end + 1;
  }
  // A run refused at start-up (an option its code pages cannot serve) prints its error alone.
  Check(lines.front() == "Reading structure description" ||
            (lines.size() == 1 && status == 1 && lines.front().starts_with(kErrorPrefix)),
        "the first line", out);
  size_t errors = 0;
  for (std::string_view line : lines) errors += line.substr(0, kErrorPrefix.size()) == kErrorPrefix;
  if (status == 0) {
    Check(errors == 0 && lines.back() == "Finished", "a finished run ends with Finished", out);
  } else {
    Check(errors == 1 && lines.back().substr(0, kErrorPrefix.size()) == kErrorPrefix,
          "a failed run ends with its one error line", out);
  }
}

// The console without its progress lines, which come as the clock says.
std::string WithoutProgress(std::string_view out) {
  std::string kept;
  for (size_t at = 0; at < out.size();) {
    const size_t end = std::min(out.find('\n', at), out.size() - 1) + 1;
    const std::string_view line = out.substr(at, end - at);
    if (!line.starts_with("...processing line ")) kept.append(line);
    at = end;
  }
  return kept;
}

// What a run left: its exit status, its console, its DBF file ("" for none) and the memo file
// beside it ("" for none).
struct RunOutcome {
  int status;
  std::string console;
  std::string dbf;
  bool made;
  std::string dbt;
};

RunOutcome RunWith(const fuzz::ConversionRun& run, const char* threads) {
  fuzz::ResetRun(run.output);
  const std::filesystem::path memo = std::filesystem::path(run.output).replace_extension(".dbt");
  std::filesystem::remove(memo);
  std::vector<std::string> args = run.args;
  args.insert(args.begin(), threads);
  RunOutcome outcome{RunVelkorin(args), test::ReadFile(fuzz::ConsoleFile()), {}, false, {}};
  outcome.made = std::filesystem::exists(run.output);
  if (outcome.made) outcome.dbf = test::ReadFile(run.output);
  if (std::filesystem::exists(memo)) outcome.dbt = test::ReadFile(memo.string());
  return outcome;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::RedirectConsole();
  // Read by the program at each run's start: the workers' blocks are one line each.
  setenv("VELKORIN_TEST_BLOCK_LINES", "1", 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::optional<fuzz::ConversionRun> run = fuzz::PrepareConversion(data, size);
  if (!run) return -1;  // not an input of this target
  const RunOutcome one = RunWith(*run, "--threads=1");
  CheckConsole(one.console, one.status);
  if (one.made) {
    CheckDbf(one.dbf, (run->options & fuzz::kBlankFillBit) != 0);
  } else {
    Check(one.status == 1, "a finished run leaves a DBF file");
  }

  const RunOutcome two = RunWith(*run, "--threads=2");
  Check(two.status == one.status, "two workers: the same exit status", two.console);
  Check(WithoutProgress(two.console) == WithoutProgress(one.console),
        "two workers: the same console lines", two.console);
  Check(two.made == one.made && two.dbf == one.dbf, "two workers: the same DBF bytes");
  Check(two.dbt == one.dbt, "two workers: the same memo file bytes");
  return 0;
}
