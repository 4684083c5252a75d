// What one input column's values allow as a field: the type and size a structure draft gives
// the column, from every value the record reader hands for it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "dbf/DatePattern.h"

namespace velkorin {

namespace draft {
inline constexpr int kMaxTextWidth = 254;  // a longer value needs a memo field
}  // namespace draft

// A field as the draft's Type, Size and Format cells write it.
struct TDraftField {
  char type;           // 'C', 'D', 'N', 'L' or 'M'
  std::string size;    // "W" or "W.D"
  std::string format;  // a D field's pattern when its values need one, else empty
};

// The date Formats a draft tries for a column the conversion does not read as dates on its own,
// parsed in the run's code page (a month's names depend on it); their order is the preference.
class DateCandidates {
 public:
  DateCandidates();
  size_t Count() const { return patterns_.size(); }
  const TDatePattern& Pattern(size_t i) const { return patterns_[i]; }
  // The Format cell that writes pattern i.
  std::string_view Text(size_t i) const { return texts_[i]; }

 private:
  std::vector<TDatePattern> patterns_;
  std::vector<std::string_view> texts_;
};

class ColumnProfile {
 public:
  // A profile that tries the date Formats of candidates (which must outlive it) besides the
  // forms the conversion reads without one; none when candidates is null.
  explicit ColumnProfile(const DateCandidates* candidates = nullptr);
  // Takes one value as the record reader cleaned it (OEM code page); the empty value says
  // nothing about the type.
  void Take(std::string_view value);
  // The field that holds every value taken exactly: D when each reads as a date (with the first
  // candidate Format that reads them all when the conversion does not read them without), N when each
  // reads as a number and none has a leading zero, L when each is a logical word, otherwise C
  // with the longest value's bytes (M over draft::kMaxTextWidth); C 1 for a column of no value.
  TDraftField Draft() const;

 private:
  const DateCandidates* candidates_;
  uint32_t patternsLeft_ = 0;  // bit i: candidate i read every value so far
  bool any_ = false;
  bool dates_ = true;  // every value reads as a date without a Format
  bool numbers_ = true;
  bool logicals_ = true;
  int integerBytes_ = 0;
  int decimals_ = 0;
  size_t longest_ = 0;
};

}  // namespace velkorin
