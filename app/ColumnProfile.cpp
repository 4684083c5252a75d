#include "app/ColumnProfile.h"

#include <algorithm>
#include <array>
#include <bit>
#include <optional>

#include "dbf/DateValue.h"
#include "dbf/LogicalValue.h"
#include "dbf/NumericValue.h"
#include "tables/MyStrings.h"

namespace velkorin {
namespace {

// A text whose date takes a part from today is no date of its own, only today's.
platform::Date NoToday() { return {}; }

bool ReadsAsOwnDate(std::string_view value) {
  const TDateReading reading = ReadDate(value, NoToday);
  return reading.outcome == TDateOutcome::Date && !reading.fromToday;
}

// "007" or "-01": a code or an identifier, whose zeros a number would drop.
bool HasLeadingZero(std::string_view value) {
  size_t at = 0;
  if (at < value.size() && (value[at] == '-' || value[at] == '+')) ++at;
  return at + 1 < value.size() && value[at] == '0' && IsDigit(value[at + 1]);
}

// The Formats tried, in order of preference. DD/MM/YYYY is not among them: the conversion reads
// it without a Format, and that reading wins. When every day is 12 or less the values cannot
// tell month-first from day-first; the other slashed forms then read month first, the usual
// order of slashed dates that are not day-first, while dotted dates are day-first by convention.
constexpr std::array<std::string_view, 7> kDateCandidates = {
    "MM/DD/YYYY", "M/D/YYYY",    "D/M/YYYY",   "D.M.YYYY",
    "MON D YYYY", "MON D, YYYY", "D MON YYYY",
};
static_assert(kDateCandidates.size() <= 32, "one bit of a profile per candidate");

}  // namespace

DateCandidates::DateCandidates() {
  for (std::string_view text : kDateCandidates) {
    std::optional<TDatePattern> pattern = TDatePattern::Parse(text);
    if (!pattern) continue;
    patterns_.push_back(std::move(*pattern));
    texts_.push_back(text);
  }
}

ColumnProfile::ColumnProfile(const DateCandidates* candidates)
    : candidates_(candidates),
      patternsLeft_(candidates != nullptr && candidates->Count() > 0
                        ? static_cast<uint32_t>((uint64_t{1} << candidates->Count()) - 1)
                        : 0) {}

void ColumnProfile::Take(std::string_view value) {
  longest_ = std::max(longest_, value.size());
  if (value.empty()) return;
  any_ = true;
  if (dates_) dates_ = ReadsAsOwnDate(value);
  // A candidate that failed once is never tried again for this column.
  for (uint32_t left = patternsLeft_; left != 0; left &= left - 1) {
    const int i = std::countr_zero(left);
    if (candidates_->Pattern(static_cast<size_t>(i)).Read(value).outcome != TDateOutcome::Date)
      patternsLeft_ &= ~(uint32_t{1} << i);
  }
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
  if (!any_) return {'C', "1", {}};
  // The conversion's own reading first: a Format would only narrow what it accepts.
  if (dates_) return {'D', IntToStr(dbf::kDateWidth), {}};
  if (patternsLeft_ != 0) {
    const auto first = static_cast<size_t>(std::countr_zero(patternsLeft_));
    return {'D', IntToStr(dbf::kDateWidth), std::string(candidates_->Text(first))};
  }
  if (numbers_) {
    const int width = integerBytes_ + (decimals_ > 0 ? decimals_ + 1 : 0);
    return {'N', decimals_ > 0 ? IntToStr(width) + "." + IntToStr(decimals_) : IntToStr(width),
            {}};
  }
  if (logicals_) return {'L', IntToStr(dbf::kLogicalWidth), {}};
  if (longest_ > static_cast<size_t>(draft::kMaxTextWidth)) return {'M', "10", {}};
  return {'C', IntToStr(static_cast<int64_t>(longest_)), {}};
}

}  // namespace velkorin
