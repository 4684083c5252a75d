#include "app/ColumnProfile.h"

#include <algorithm>
#include <optional>

#include "dbf/DateValue.h"
#include "dbf/LogicalValue.h"
#include "dbf/NumericValue.h"
#include "tables/MyStrings.h"

namespace velkorin {
namespace {

// A date reading that asks for today met a part that is no number: that text is no date of
// its own, only today's.
thread_local bool todayAsked = false;

platform::Date NoToday() {
  todayAsked = true;
  return {};
}

bool ReadsAsOwnDate(std::string_view value) {
  todayAsked = false;
  return ReadDate(value, NoToday).outcome == TDateOutcome::Date && !todayAsked;
}

// "007" or "-01": a code or an identifier, whose zeros a number would drop.
bool HasLeadingZero(std::string_view value) {
  size_t at = 0;
  if (at < value.size() && (value[at] == '-' || value[at] == '+')) ++at;
  return at + 1 < value.size() && value[at] == '0' && IsDigit(value[at + 1]);
}

}  // namespace

void ColumnProfile::Take(std::string_view value) {
  longest_ = std::max(longest_, value.size());
  if (value.empty()) return;
  any_ = true;
  if (dates_) dates_ = ReadsAsOwnDate(value);
  if (numbers_) {
    const std::optional<TNumberShape> shape = ReadNumberShape(value);
    numbers_ = shape.has_value() && !HasLeadingZero(TrimView(value));
    if (numbers_) {
      integerBytes_ = std::max(integerBytes_, shape->integerBytes);
      decimals_ = std::max(decimals_, shape->decimals);
      numbers_ = integerBytes_ + (decimals_ > 0 ? decimals_ + 1 : 0) <= dbf::kMaxNumericWidth;
    }
  }
  if (logicals_) logicals_ = ReadLogical(value).has_value();
}

TDraftField ColumnProfile::Draft() const {
  if (!any_) return {'C', "1"};
  if (dates_) return {'D', IntToStr(dbf::kDateWidth)};
  if (numbers_) {
    const int width = integerBytes_ + (decimals_ > 0 ? decimals_ + 1 : 0);
    return {'N', decimals_ > 0 ? IntToStr(width) + "." + IntToStr(decimals_) : IntToStr(width)};
  }
  if (logicals_) return {'L', IntToStr(dbf::kLogicalWidth)};
  if (longest_ > static_cast<size_t>(draft::kMaxTextWidth)) return {'M', "10"};
  return {'C', IntToStr(static_cast<int64_t>(longest_))};
}

}  // namespace velkorin
