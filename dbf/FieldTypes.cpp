#include "dbf/FieldTypes.h"

#include <algorithm>
#include <cstring>
#include <cstdint>
#include <optional>
#include <utility>

#include "dbf/DateValue.h"
#include "dbf/FieldDefinitions.h"
#include "dbf/LogicalValue.h"
#include "dbf/MemoValue.h"
#include "dbf/NumericValue.h"
#include "dbf/TextValue.h"
#include "io/Errors.h"
#include "tables/MyStrings.h"

namespace velkorin {
namespace {

// The letters; no code outside this table tests them.
constexpr char kCharacterType = 'C';
constexpr char kDateType = 'D';
constexpr char kNumericType = 'N';
constexpr char kLogicalType = 'L';
constexpr char kMemoType = 'M';

constexpr int32_t kDefaultCharacterSize = 250;  // for a Size cell that is no number
constexpr int32_t kMaxCharacterSize = 255;      // what the descriptor's length byte holds

// ---- sizes ----

TFieldSize CharacterSize(std::string_view cell, const std::string& fieldName) {
  const int32_t size = StrToIntDef(cell, kDefaultCharacterSize);
  // A size the one-byte field length cannot hold would silently cut every value.
  if (size < 0 || size > kMaxCharacterSize) throw Exception(dbf::kFieldSizeOutOfRange + fieldName);
  return {size, 0};
}

TFieldSize DateSize(std::string_view, const std::string&) { return {dbf::kDateWidth, 0}; }

TFieldSize NumericSize(std::string_view cell, const std::string& fieldName) {
  TFieldSize size{};
  if (!ParseNumericSize(cell, size.width, size.decimals))
    throw Exception(dbf::kFieldSizeOutOfRange + fieldName);
  return size;
}

TFieldSize LogicalSize(std::string_view, const std::string&) { return {dbf::kLogicalWidth, 0}; }

TFieldSize MemoSize(std::string_view, const std::string&) { return {dbf::kMemoWidth, 0}; }

bool AnySize(int, int) { return true; }

// ---- formats ----

bool DateFormat(std::string_view pattern, TFieldFormat& format) {
  std::optional<TDatePattern> date = TDatePattern::Parse(pattern);
  if (!date) return false;
  format.date = std::move(date);
  return true;
}

bool NumericFormat(std::string_view pattern, TFieldFormat& format) {
  const std::optional<TDecimalSeparator> decimal = ParseNumberFormat(pattern);
  if (!decimal) return false;
  format.decimal = *decimal;
  return true;
}

// ---- values ----

bool PutTextValue(const TMyDBFField& field, char* out, std::string_view value,
                  const TPutContext& context, TValueProblem&) {
  PutText(out, field.Width(), value, context.fill);
  return true;
}

// PutDateValue for every value but a usual date. Kept out of line, so that the usual date's
// path saves no registers for it.
[[gnu::noinline]] bool PutAnyDateValue(const TDatePattern* pattern, char* out,
                                       std::string_view value, const TPutContext& context,
                                       TValueProblem& problem) {
  bool fromToday = false;
  const std::optional<TValueProblem> result =
      PutDate(out, value, context.today, context.fill, pattern, &fromToday);
  if (result) {
    problem = *result;
    return false;
  }
  if (context.quiet == nullptr) return true;
  // With zeros a text that is no date is written as "19000000" (no date has day 00) silently.
  if (context.fill == TEmptyFill::Zeros &&
      std::memcmp(out, dbf::kInvalidDate, dbf::kDateWidth) == 0) {
    if (!TrimView(value).empty()) *context.quiet = {true, TValueProblem::NotADate};
  } else if (fromToday) {
    *context.quiet = {true, TValueProblem::DatePartsFromToday};
  }
  return true;
}

bool PutDateValue(const TMyDBFField& field, char* out, std::string_view value,
                  const TPutContext& context, TValueProblem& problem) {
  const std::optional<TDatePattern>& format = field.Format().date;
  const TDatePattern* pattern = format ? &*format : nullptr;
  // A usual date takes nothing from today and loses nothing.
  if (pattern == nullptr && PutUsualDate(out, value)) return true;
  return PutAnyDateValue(pattern, out, value, context, problem);
}

bool PutNumericValue(const TMyDBFField& field, char* out, std::string_view value,
                     const TPutContext&, TValueProblem& problem) {
  switch (PutNumber(out, field.Width(), field.FieldDecimals, value, field.Format().decimal)) {
    case TNumberOutcome::Stored: return true;
    case TNumberOutcome::NotANumber: problem = TValueProblem::NotANumber; return false;
    case TNumberOutcome::TooWide: problem = TValueProblem::NumberTooWide; return false;
  }
  return true;
}

bool PutLogicalValue(const TMyDBFField&, char* out, std::string_view value, const TPutContext&,
                     TValueProblem& problem) {
  if (PutLogical(out, value)) return true;
  problem = TValueProblem::NotALogical;
  return false;
}

bool PutMemoValue(const TMyDBFField&, char* out, std::string_view value,
                  const TPutContext& context, TValueProblem&) {
  PutMemo(out, value, context.memo);
  return true;
}

const TFieldType kFieldTypes[] = {
    // C: text cut at the width (0 to 255, 250 for a Size cell that is no number), the rest
    // filled; the empty value and an unfed field are all fill.
    {.letter = kCharacterType,
     .sizeFromCell = CharacterSize,
     .sizeAccepted = AnySize,
     .fixedWidth = 0,
     .hasDecimals = false,
     .isText = true,
     .put = PutTextValue,
     .unfedWithZeros = '\0',
     .unfedWithBlanks = dbf::kBlank,
     .takesCasing = true,
     .defaultRule = TDefaultRule::AsText,
     .formatFromCell = nullptr,
     .cutsValues = true,
     .usesMemoFile = false},
    // D: eight digits YYYYMMDD whatever the Size cell; the empty value and no date are
    // "19000000" with zeros, eight blanks with blanks; an unfed field is all fill. A Format is
    // a date pattern, and then the only form its values are read in.
    {.letter = kDateType,
     .sizeFromCell = DateSize,
     .sizeAccepted = AnySize,
     .fixedWidth = dbf::kDateWidth,
     .hasDecimals = false,
     .isText = false,
     .put = PutDateValue,
     .unfedWithZeros = '\0',
     .unfedWithBlanks = dbf::kBlank,
     .takesCasing = true,
     .defaultRule = TDefaultRule::AsText,
     .formatFromCell = DateFormat,
     .cutsValues = false,
     .usesMemoFile = false},
    // N: a number right-aligned with exactly D decimals (Size "W", "W.D" or "W,D"); the empty
    // value, no number and an unfed field are blanks, a number too wide asterisks. A Format
    // names the decimal separator.
    {.letter = kNumericType,
     .sizeFromCell = NumericSize,
     .sizeAccepted = IsValidNumericSize,
     .fixedWidth = 0,
     .hasDecimals = true,
     .isText = false,
     .put = PutNumericValue,
     .unfedWithZeros = dbf::kNumericEmptyFill,
     .unfedWithBlanks = dbf::kNumericEmptyFill,
     .takesCasing = false,
     .defaultRule = TDefaultRule::OemValue,
     .formatFromCell = NumericFormat,
     .cutsValues = false,
     .usesMemoFile = false},
    // L: one letter, "T" or "F"; the empty value, no logical word and an unfed field are "?".
    {.letter = kLogicalType,
     .sizeFromCell = LogicalSize,
     .sizeAccepted = AnySize,
     .fixedWidth = dbf::kLogicalWidth,
     .hasDecimals = false,
     .isText = false,
     .put = PutLogicalValue,
     .unfedWithZeros = dbf::kLogicalUnset,
     .unfedWithBlanks = dbf::kLogicalUnset,
     .takesCasing = false,
     .defaultRule = TDefaultRule::OemValue,
     .formatFromCell = nullptr,
     .cutsValues = false,
     .usesMemoFile = false},
    // M: the text in the memo file, whatever its length; the field holds the number of the
    // memo's first block (the Size cell is not used). The empty value stores no memo, and it
    // and an unfed field are ten blanks, with either fill.
    {.letter = kMemoType,
     .sizeFromCell = MemoSize,
     .sizeAccepted = AnySize,
     .fixedWidth = dbf::kMemoWidth,
     .hasDecimals = false,
     .isText = false,
     .put = PutMemoValue,
     .unfedWithZeros = dbf::kBlank,
     .unfedWithBlanks = dbf::kBlank,
     .takesCasing = true,
     .defaultRule = TDefaultRule::AsText,
     .formatFromCell = nullptr,
     .cutsValues = false,
     .usesMemoFile = true},
};

}  // namespace

std::span<const TFieldType> FieldTypes() { return kFieldTypes; }

const TFieldType* FindFieldType(char letter) {
  const auto found = std::find_if(std::begin(kFieldTypes), std::end(kFieldTypes),
                                  [letter](const TFieldType& type) { return type.letter == letter; });
  return found != std::end(kFieldTypes) ? &*found : nullptr;
}

const TFieldType& DefaultFieldType() { return *FindFieldType(kCharacterType); }

std::string UnsupportedTypeMessage() {
  std::string letters;
  const size_t count = std::size(kFieldTypes);
  for (size_t i = 0; i < count; ++i) {
    if (i > 0) letters += i + 1 < count ? ", " : " or ";
    letters += '"';
    letters += kFieldTypes[i].letter;
    letters += '"';
  }
  return "Only " + letters + " fields are supported at this time";
}

}  // namespace velkorin
