#include "app/LineFit.h"

namespace velkorin {
namespace {

// A quote that is never closed takes the rest of the line, the final delimiter included, into
// the last piece: that line's values are not known.
bool LastQuoteUnclosed(const std::vector<TPiece>& pieces, const char* lineEnd) {
  return !pieces.empty() && pieces.back().data + pieces.back().size == lineEnd;
}

}  // namespace

bool FitToHeader(std::vector<TPiece>& pieces, size_t headerCount, const LineShape& line) {
  if (pieces.size() == headerCount) return true;
  // A spreadsheet writes an empty last cell as a final delimiter ("1;2;"), which the cutting
  // takes for the line's end.
  if (line.endsWithDelimiter && pieces.size() + 1 == headerCount &&
      !LastQuoteUnclosed(pieces, line.end)) {
    pieces.push_back(TPiece{line.end, 0, false});
    return true;
  }
  return false;
}

}  // namespace velkorin
