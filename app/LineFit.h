// Whether the values cut from a data line make a record, and filling in the values that a line
// may leave out at its end.
#pragma once

#include <cstddef>
#include <vector>

#include "tables/DelimitedCutter.h"

namespace velkorin {

struct LineShape {
  char* begin;             // the line as cut: its first byte
  char* end;               // one past its last byte (the delimiter appended included)
  bool endsWithDelimiter;  // the line ended with the delimiter before one was appended
  bool unclosedQuote;      // the cutting met a quote never closed (TCutEnd)
};

// Fits pieces (cut from a line that ends with the delimiter) to headerCount columns: true when
// they make a record, with an empty piece added for a final delimiter that closes an empty last
// value, or with empty pieces for all missing last values when padShortLines is set (unless the
// line holds nothing but blanks); false for a line to be warned and skipped.
bool FitToHeader(TPieceList& pieces, size_t headerCount, const LineShape& line,
                 bool padShortLines);

}  // namespace velkorin
