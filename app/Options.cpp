/*
 * Turns the argument list and one environment variable into an Options value, and builds the text
 * that lists the options. ParseOptions walks the arguments once, left to right, sorting each into
 * a flag, an option with a value or a file name. OptionValue may move the walk's index past a
 * value, while EncodingByName and PositiveNumber turn that value into its stored form. A bad
 * option ends the parse with an Exception, but a bad environment setting is ignored. Whether the
 * options fit together, or how many names there are, is not checked here.
 */
#include "app/Options.h"

#include <cstdlib>

#include "io/Errors.h"
#include "platform/Platform.h"
#include "tables/MyStrings.h"

namespace velkorin {
namespace {

constexpr std::string_view kEndOfOptions = "--";
constexpr std::string_view kInputEncoding = "--input-encoding";
constexpr std::string_view kCodePages = "--codepages";
constexpr std::string_view kThreads = "--threads";
// A char array rather than a string_view, because getenv needs a null-terminated string.
constexpr char kBlockLinesVariable[] = "VELKORIN_TEST_BLOCK_LINES";
// Bounds what the option accepts, not what runs: 1024 passes and 1025 is refused, yet Pipeline
// clamps its workers to kMaxWorkers.
constexpr unsigned kMaxThreads = 1024;

// A whole number from 1 to most, written in decimal digits alone; 0 for anything else.
unsigned long long PositiveNumber(std::string_view text, unsigned long long most) {
  // Nine digits at most keep the sum below from overflowing. Leading zeros count too, so
  // "0000000008" gives 0.
  if (text.empty() || text.size() > 9) return 0;
  unsigned long long value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return 0;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  // "0" itself gives the same answer as malformed text, so callers cannot tell the two apart.
  return value <= most ? value : 0;
}

// The values --input-encoding takes, compared without regard to ASCII case.
struct EncodingName {
  std::string_view name;
  TextEncoding encoding;
};
constexpr EncodingName kEncodingNames[] = {
    {"ansi", TextEncoding::Ansi},
    {"oem", TextEncoding::Oem},
    {"utf-8", TextEncoding::Utf8},
    {"utf8", TextEncoding::Utf8},
};

TextEncoding EncodingByName(std::string_view value) {
  for (const EncodingName& known : kEncodingNames) {
    if (AsciiEqualIgnoreCase(value, known.name)) return known.encoding;
  }
  // Reached by an empty value too, since no known name is empty.
  throw Exception("Unsupported input encoding: ", value);
}

// A lone "-" is a name, as is everything after "--".
bool IsOption(std::string_view arg) { return arg.size() > 1 && arg.front() == '-'; }

// The value of an option that takes one, as "--name=value" or as the next argument (then
// consumed, and empty when there is none); nothing when arg is not that option.
std::optional<std::string_view> OptionValue(std::string_view name,
                                            const std::vector<std::string>& args, size_t& i) {
  const std::string_view arg = args[i];
  // The next argument is taken whatever it looks like: "--threads --strict" makes "--strict" the
  // value, which is then refused as a number.
  if (arg == name) return i + 1 < args.size() ? std::string_view(args[++i]) : std::string_view();
  // The "=" must follow the name directly. "--threads=4" has it at index 9 and yields "4";
  // "--threadsX" does not match and ends as an unknown option.
  if (arg.size() > name.size() && arg.starts_with(name) && arg[name.size()] == '=')
    return arg.substr(name.size() + 1);
  return std::nullopt;
}

}  // namespace

// Throws at the first bad argument, so an earlier --help is lost with the rest. When an option
// with a value is repeated, the last one wins.
Options ParseOptions(const std::vector<std::string>& args) {
  Options options;
  bool optionsEnded = false;
  // OptionValue takes i by reference and advances it past a separate value, so that value is not
  // seen again as a name.
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    // optionsEnded is tested first, so after "--" even "-h" or a second "--" is a name. An empty
    // argument is a name as well.
    if (optionsEnded || !IsOption(arg)) {
      options.names.push_back(args[i]);
    } else if (arg == kEndOfOptions) {
      optionsEnded = true;
    } else if (arg == "-h" || arg == "--help") {
      options.help = true;
    } else if (arg == "--version") {
      options.version = true;
    } else if (arg == "--mark-codepage") {
      options.markCodepage = true;
    } else if (arg == "--blank-fill") {
      options.blankFill = true;
    } else if (arg == "--pad-short-lines") {
      options.padShortLines = true;
    } else if (arg == "--append") {
      options.append = true;
    } else if (arg == "--describe") {
      options.describe = true;
    } else if (arg == "--strict") {
      options.strict = true;
    } else if (arg == "--keep-apostrophes") {
      options.keepApostrophes = true;
    } else if (const auto encoding = OptionValue(kInputEncoding, args, i)) {
      // A missing value is no encoding either.
      options.inputEncoding = EncodingByName(*encoding);
    } else if (const auto pages = OptionValue(kCodePages, args, i)) {
      // Checked where the code pages are set up, with the variable's message.
      options.codePages = std::string(*pages);
    } else if (const auto threads = OptionValue(kThreads, args, i)) {
      options.threads = static_cast<unsigned>(PositiveNumber(*threads, kMaxThreads));
      // Zero is refused here because Options keeps threads == 0 to mean that no number was given.
      if (options.threads == 0) throw Exception("Invalid number of threads: ", *threads);
    } else {
      throw Exception("Unknown option: ", arg);
    }
  }
  // Read once, here: a malformed setting is no setting.
  if (const char* lines = std::getenv(kBlockLinesVariable))
    options.blockLines = static_cast<size_t>(PositiveNumber(lines, 1000000000));
  return options;
}

std::string OptionsHelp(std::string_view lineEnd) {
  const std::string_view lines[] = {
      "options:",
      "  --describe            drafts the structure file from the CSV (names: CSV, structure)",
      "  --input-encoding=ENC  the input CSV is ansi, oem or utf-8 (default: a UTF-8 mark or",
      "                        valid UTF-8 in its first MiB means utf-8, anything else ansi)",
      "  --mark-codepage       header byte 29 names the OEM code page, so readers decode the text",
      "  --blank-fill          what is empty is blanks: text filled with blanks, empty and",
      "                        invalid dates eight blanks (an invalid one warned about)",
      "  --pad-short-lines     a line short of values gets empty ones for its last columns",
      "  --keep-apostrophes    apostrophes stay apostrophes (else they become double quotes)",
      "  --codepages=ANSI,OEM  the code pages, as VELKORIN_CODEPAGES sets them; wins over it",
      "  --strict              the first value cut, written as ?, or not read, or the first",
      "                        line skipped, ends the run with an error (exit status 1)",
      "  --append              add the records to an existing DBF of the same structure (all",
      "                        or nothing; the file is created when there is none)",
      "  --threads=N           N threads convert the records (default: one per core; 1: the",
      "                        one-thread loop); the output is the same for every N",
      "  -h, --help            show this text",
      "  --version             show the program's version",
      "VELKORIN_CODEPAGES=ANSI,OEM sets the code pages (default 1251,866), e.g. 1252,850",
      "field types: C text, D date, N number (Size W, W.D or W,D), L logical (T, F or ?), M memo (in the .dbt)",
  };
  std::string text;
  for (std::string_view line : lines) {
    // The separator goes before each line but the first, so the text has no line end after its
    // last line.
    if (!text.empty()) text.append(lineEnd);
    text.append(line);
  }
  for (std::string_view line : platform::HostHelpLines()) text.append(lineEnd).append(line);
  return text;
}

}  // namespace velkorin
