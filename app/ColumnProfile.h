// What one input column's values allow as a field: the type and size a structure draft gives
// the column, from every value the record reader hands for it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace velkorin {

namespace draft {
inline constexpr int kMaxTextWidth = 254;  // a longer value needs a memo field
}  // namespace draft

// A field as the draft's Type and Size cells write it.
struct TDraftField {
  char type;         // 'C', 'D', 'N', 'L' or 'M'
  std::string size;  // "W" or "W.D"
};

class ColumnProfile {
 public:
  // Takes one value as the record reader cleaned it (OEM code page); the empty value says
  // nothing about the type.
  void Take(std::string_view value);
  // The field that holds every value taken exactly: D when each reads as a date, N when each
  // reads as a number and none has a leading zero, L when each is a logical word, otherwise C
  // with the longest value's bytes (M over draft::kMaxTextWidth); C 1 for a column of no value.
  TDraftField Draft() const;

 private:
  bool any_ = false;
  bool dates_ = true;
  bool numbers_ = true;
  bool logicals_ = true;
  int integerBytes_ = 0;
  int decimals_ = 0;
  size_t longest_ = 0;
};

}  // namespace velkorin
