#include "app/LineFit.h"

namespace velkorin {
namespace {

// A quote that is never closed takes the rest of the line, the final delimiter included, into
// the last piece: that line's values are not known.
bool LastQuoteUnclosed(const std::vector<TPiece>& pieces, const char* lineEnd) {
  return !pieces.empty() && pieces.back().data + pieces.back().size == lineEnd;
}

}  // namespace

bool FitToHeader(std::vector<TPiece>& pieces, size_t headerCount, const LineShape& line,
                 bool padShortLines) {
  if (pieces.size() >= headerCount) return pieces.size() == headerCount;
  if (LastQuoteUnclosed(pieces, line.end)) return false;
  // A spreadsheet writes an empty last cell as a final delimiter ("1;2;"), which the cutting
  // takes for the line's end. Other writers leave empty last cells out altogether.
  const bool emptyLastCell = line.endsWithDelimiter && pieces.size() + 1 == headerCount;
  if (!emptyLastCell && !(padShortLines && !line.blank)) return false;
  pieces.resize(headerCount, TPiece{line.end, 0, false});
  return true;
}

}  // namespace velkorin
