// The command line: options, which may stand anywhere ("--" ends them), and the file names.
#pragma once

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
  bool help = false;
  bool version = false;
  std::vector<std::string> names;  // the arguments that are not options, in order
};

// Raises "Unknown option: " + the argument or "Unsupported input encoding: " + the value.
Options ParseOptions(const std::vector<std::string>& args);

// The lines --help shows after the usage, parted by lineEnd.
std::string OptionsHelp(std::string_view lineEnd);

}  // namespace velkorin
