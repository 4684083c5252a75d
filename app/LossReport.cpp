#include "app/LossReport.h"

#include <cassert>

#include "dbf/DateValue.h"
#include "dbf/FieldDefinitions.h"
#include "tables/MyStrings.h"

namespace velkorin {
namespace {

// "1 value" or "12 values".
std::string Values(int64_t count) {
  return IntToStr(count) + (count == 1 ? " value" : " values");
}

std::string FirstAt(int64_t line) { return " (first at line " + IntToStr(line) + ")"; }

// What the report says after the count of the kind's values.
std::string ReportWords(TLossKind kind, int width, unsigned oemCodePage, TEmptyFill fill) {
  switch (kind) {
    case TLossKind::Cut: return "cut to " + IntToStr(width) + " characters";
    case TLossKind::Lacking:
      return "with characters code page " + IntToStr(static_cast<int64_t>(oemCodePage)) +
             " lacks, written as ?";
    case TLossKind::NotADate:
      return std::string("not a date, written as ") +
             (fill == TEmptyFill::Blanks ? "blanks" : dbf::kInvalidDate);
    case TLossKind::DateFromToday: return "with date parts not read, taken from today's date";
    case TLossKind::NotANumber: return "not a number, written as blanks";
    case TLossKind::NotALogical: return "not a logical value, written as ?";
    case TLossKind::NumberTooWide: return "too wide, written as asterisks";
  }
  return {};
}

}  // namespace

TLossKind LossKindOf(TValueProblem problem) {
  switch (problem) {
    case TValueProblem::NotANumber: return TLossKind::NotANumber;
    case TValueProblem::NumberTooWide: return TLossKind::NumberTooWide;
    case TValueProblem::NotALogical: return TLossKind::NotALogical;
    case TValueProblem::NotADate: return TLossKind::NotADate;
    case TValueProblem::TextCut: return TLossKind::Cut;
    case TValueProblem::DatePartsFromToday: return TLossKind::DateFromToday;
  }
  return TLossKind::NotADate;
}

void LossReport::Count(int32_t tag, TLossKind kind, int64_t line) {
  assert(tag >= 0);
  if (static_cast<size_t>(tag) >= fields_.size()) fields_.resize(static_cast<size_t>(tag) + 1);
  Tally& tally = fields_[static_cast<size_t>(tag)][static_cast<size_t>(kind)];
  if (tally.count++ == 0) tally.first = line;
}

void LossReport::Skip(int64_t line) {
  if (skipped_++ == 0) firstSkipped_ = line;
}

std::vector<std::string> LossReport::Lines(const TMyDbfFieldsList& fields, unsigned oemCodePage,
                                           TEmptyFill fill) const {
  std::vector<std::string> lines;
  for (size_t tag = 0; tag < fields_.size(); ++tag) {
    const TMyDBFField& field = fields.Items(static_cast<int32_t>(tag));
    for (size_t kind = 0; kind < kLossKinds; ++kind) {
      const Tally& tally = fields_[tag][kind];
      if (tally.count == 0) continue;
      lines.push_back("***Warning: Field " + field.FieldName + ": " + Values(tally.count) + " " +
                      ReportWords(static_cast<TLossKind>(kind), field.Width(), oemCodePage, fill) +
                      FirstAt(tally.first));
    }
  }
  if (skipped_ > 0) {
    lines.push_back("***Warning: " + IntToStr(skipped_) + (skipped_ == 1 ? " line" : " lines") +
                    " skipped" + FirstAt(firstSkipped_));
  }
  return lines;
}

std::string LossReport::StrictWords(TLossKind kind, int width, unsigned oemCodePage) {
  switch (kind) {
    case TLossKind::Cut: return "value cut to " + IntToStr(width) + " characters";
    case TLossKind::Lacking:
      return "value with characters code page " + IntToStr(static_cast<int64_t>(oemCodePage)) +
             " lacks";
    case TLossKind::NotADate: return "not a date";
    case TLossKind::DateFromToday: return "date parts not read";
    case TLossKind::NotANumber: return "not a number";
    case TLossKind::NotALogical: return "not a logical value";
    case TLossKind::NumberTooWide: return "number too wide";
  }
  return {};
}

}  // namespace velkorin
