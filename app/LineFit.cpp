#include "app/LineFit.h"

#include <cassert>
#include <string_view>

#include "tables/MyStrings.h"

namespace velkorin {
namespace {

// Whether the line held nothing but blanks before a delimiter was appended to it.
bool Blank(const LineShape& line) {
  const size_t appended = line.endsWithDelimiter ? 0 : 1;
  const size_t length = static_cast<size_t>(line.end - line.begin) - appended;
  return TrimView(std::string_view(line.begin, length)).empty();
}

}  // namespace

bool FitToHeader(TPieceList& pieces, size_t headerCount, const LineShape& line,
                 bool padShortLines) {
  assert(line.end > line.begin);  // the delimiter at least
  if (pieces.size() >= headerCount) return pieces.size() == headerCount;
  // A quote that is never closed takes the rest of the line, the final delimiter included, into
  // the last piece: that line's values are not known.
  if (line.unclosedQuote) return false;
  // A spreadsheet writes an empty last cell as a final delimiter ("1;2;"), which the cutting
  // takes for the line's end. Other writers leave empty last cells out altogether.
  const bool emptyLastCell = line.endsWithDelimiter && pieces.size() + 1 == headerCount;
  if (!emptyLastCell && !(padShortLines && !Blank(line))) return false;
  pieces.resize(headerCount, TPiece{line.end, 0, false});
  return true;
}

}  // namespace velkorin
