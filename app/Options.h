// The command line: options, which may stand anywhere ("--" ends them), and the file names.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tables/TextEncoding.h"

namespace velkorin {

struct Options {
  std::optional<TextEncoding> inputEncoding;  // none: told from the input itself
  std::optional<std::string> codePages;       // "ANSI,OEM" as given; none: the variable's pair
  bool markCodepage = false;
  bool blankFill = false;
  bool padShortLines = false;
  bool keepApostrophes = false;
  bool strict = false;  // the first value or line lost ends the run with an error
  bool describe = false;  // names: the CSV and the structure to draft from it
  bool append = false;  // an existing DBF is extended, not replaced
  unsigned threads = 0;  // the record loop's workers; 0: one per core the process may use
  // Lines per block of the record loop's workers, 0 for the usual blocks: the tests' setting
  // (VELKORIN_TEST_BLOCK_LINES), which puts block boundaries where they want them.
  size_t blockLines = 0;
  bool help = false;
  bool version = false;
  std::vector<std::string> names;  // the arguments that are not options, in order
};

// Raises "Unknown option: " + the argument, "Unsupported input encoding: " + the value or
// "Invalid number of threads: " + the value. blockLines comes from the environment.
Options ParseOptions(const std::vector<std::string>& args);

// The lines --help shows after the usage, parted by lineEnd.
std::string OptionsHelp(std::string_view lineEnd);

}  // namespace velkorin
