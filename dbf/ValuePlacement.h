// The terms every field type places a value in: what fills the bytes nothing covers, what could
// not be stored, and where "today" comes from.
#pragma once

#include <string_view>

#include "dbf/DbfFormat.h"
#include "platform/Platform.h"

namespace velkorin {

class TMemoSink;

// The current local date; injectable so that tests can fix "today".
using TodayFunction = platform::Date (*)();

// How a record writes what is empty: the bytes a text does not cover, a date no value fed.
enum class TEmptyFill {
  Zeros,   // 0x00 bytes; an empty or invalid date is "19000000"
  Blanks,  // blanks, the dBASE way; an empty or invalid date is eight blanks
};

// The byte that fills what is empty.
inline char FillByte(TEmptyFill fill) { return fill == TEmptyFill::Blanks ? dbf::kBlank : '\0'; }

// What a field could not store of its value; the record holds the field's fallback instead.
enum class TValueProblem {
  NotANumber,     // N: blanks written
  NumberTooWide,  // N: asterisks written
  NotALogical,    // L: "?" written
  NotADate,       // D with blank filling: eight blanks written (with zeros, "19000000" is)
  // The losses that no per-line warning names (the writer's Unwarned list):
  TextCut,            // C: only the field's width of the text kept
  DatePartsFromToday  // D: a part that was no number taken from today's date
};

// The words of the warning about a problem: "not a number" and so on.
inline std::string_view ValueProblemText(TValueProblem problem) {
  switch (problem) {
    case TValueProblem::NotANumber: return "not a number";
    case TValueProblem::NumberTooWide: return "number too wide";
    case TValueProblem::NotALogical: return "not a logical value";
    case TValueProblem::NotADate: return "not a date";
    case TValueProblem::TextCut: return "value cut";
    case TValueProblem::DatePartsFromToday: return "date parts not read";
  }
  return {};
}

// What placing a value may need besides the value and its field, the same for a whole record.
struct TPutContext {
  TodayFunction today;  // for a date part that is no number
  TEmptyFill fill;
  // Where memo texts go; nullptr when none does (a check of a value, or a table without memos):
  // memo values are then written as empty.
  TMemoSink* memo = nullptr;
  // Where a put tells of a loss that no per-line warning names (a date not read under zeros, a
  // date part taken from today); nullptr when the caller does not ask.
  struct TQuietLoss* quiet = nullptr;
};

// A loss the value was stored with although the put answered true.
struct TQuietLoss {
  bool lost = false;
  TValueProblem problem{};
};

}  // namespace velkorin
