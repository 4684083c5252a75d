// The loss report: per DBF field and kind, the values that did not arrive whole, and the lines
// skipped, counted as the record loop goes and told after the last line. --strict ends the run
// at the first of them instead.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dbf/ValuePlacement.h"

namespace velkorin {

class TMyDbfFieldsList;

// The kinds of loss, in the order the report names them within a field.
enum class TLossKind : uint8_t {
  Cut,             // text cut to the field's width
  Lacking,         // holding characters written as "?" that the OEM code page lacks
  NotADate,        // not empty, not read as a date
  DateFromToday,   // a date with parts taken from today's date
  NotANumber,      // not empty, not read as a number
  NotALogical,     // not empty, not read as a logical value
  NumberTooWide,   // a number too wide for its N field
};
inline constexpr size_t kLossKinds = 7;

// The kind of loss a writer's problem is.
TLossKind LossKindOf(TValueProblem problem);

class LossReport {
 public:
  // Counts one value of the field (index tag) lost in kind at line (numbered as the warnings).
  void Count(int32_t tag, TLossKind kind, int64_t line);
  // Counts one line skipped.
  void Skip(int64_t line);
  // Whether anything was counted.
  bool Empty() const { return fields_.empty() && skipped_ == 0; }

  // The report's lines in field order, kinds in order, then the skipped lines; none when
  // nothing was lost. Field names as the fields hold them (ANSI), for the console to convert.
  // oemCodePage names the page in the words about lacks; fill says what a date not read is.
  std::vector<std::string> Lines(const TMyDbfFieldsList& fields, unsigned oemCodePage,
                                 TEmptyFill fill) const;

  // The words --strict's error names a loss with ("value cut to 20 characters", "not a date").
  static std::string StrictWords(TLossKind kind, int width, unsigned oemCodePage);

 private:
  struct Tally {
    int64_t count = 0;
    int64_t first = 0;
  };
  std::vector<std::array<Tally, kLossKinds>> fields_;  // by tag, grown as tags come
  int64_t skipped_ = 0;
  int64_t firstSkipped_ = 0;
};

}  // namespace velkorin
