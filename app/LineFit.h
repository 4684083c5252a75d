// Whether the values cut from a data line make a record, and filling in the values that a line
// may leave out at its end.
#pragma once

#include <cstddef>
#include <vector>

#include "tables/MyStrings.h"

namespace velkorin {

struct LineShape {
  char* end;               // one past the line's last byte, as it was cut
  bool endsWithDelimiter;  // the line ended with the delimiter before one was appended
  bool blank;              // the line holds nothing but blanks
};

// Fits pieces (cut from a line that ends with the delimiter) to headerCount columns: true when
// they make a record, with an empty piece added for a final delimiter that closes an empty last
// value, or with empty pieces for all missing last values when padShortLines is set; false for
// a line to be warned and skipped.
bool FitToHeader(std::vector<TPiece>& pieces, size_t headerCount, const LineShape& line,
                 bool padShortLines);

}  // namespace velkorin
