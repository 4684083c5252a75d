#include "tables/DelimitedCutter.h"

#include <algorithm>
#include <cassert>

#include "tables/ByteBlocks.h"
#include "io/FastPaths.h"
#include "tables/MyStrings.h"

namespace velkorin {
namespace {

constexpr char kQuote = '"';
constexpr char kApostrophe = '\'';
constexpr char kBlank = ' ';
constexpr size_t kInitialPieces = 16;

// The quote rule: a piece is quoted only when it begins with a double quote and that is not
// the text's last character.
inline bool OpensQuotedPiece(const char* text, size_t n, size_t p) {
  return p + 1 < n && text[p] == kQuote;
}

// Room for twice as many pieces; returns where they now lie.
[[gnu::noinline]] TPiece* GrowPieces(TPieceList& pieces) {
  pieces.resize(pieces.size() * 2);
  return pieces.data();
}

// Cuts the plain pieces (no quote first, no trimming, no apostrophes to replace) that follow
// one another from p on, each ended by the one-character delimiter c, into slots from count on
// while there is room. Returns where it stopped: at a piece it leaves to the general cutting.
// The delimiters come from the mask of the sixteen bytes at hand, kept from piece to piece (each
// one cleared as it is used), so that a piece's end is known from the mask at hand rather than
// by a new search that would first wait for the previous piece's end.
size_t CutPlainPieces(char* text, size_t n, char c, size_t p, TPiece* slots, size_t room,
                      size_t& count) {
  const std::string_view whole(text, n);
  size_t cut = count;  // in a local: the pieces written might alias count
  size_t at = p;
  uint32_t mask = blocks::EqualMask(whole, at, c);
  while (p < n && cut < room && !OpensQuotedPiece(text, n, p)) {
    while (mask == 0 && at + blocks::kBlockBytes < n) {
      at += blocks::kBlockBytes;
      mask = blocks::EqualMask(whole, at, c);
    }
    if (mask == 0) break;  // no delimiter left: the last piece runs to the end
    const size_t q = at + blocks::FirstMasked(mask);
    mask &= mask - 1;
    slots[cut++] = TPiece(text + p, q - p, false);
    p = q + 1;
  }
  count = cut;
  return p;
}

// The closing quote of the quoted piece that begins at p, or npos when there is none; doubled
// tells whether a doubled quote came before it. The quotes come from block masks as above.
size_t FindClosingQuoteByBlocks(std::string_view whole, size_t p, bool& doubled) {
  const size_t n = whole.size();
  size_t at = p + 1;  // within the text: the quote rule opens no piece at its last character
  uint32_t mask = blocks::EqualMask(whole, at, kQuote);
  auto next = [&]() {
    while (mask == 0) {
      at += blocks::kBlockBytes;
      if (at >= n) return std::string_view::npos;
      mask = blocks::EqualMask(whole, at, kQuote);
    }
    const size_t q = at + blocks::FirstMasked(mask);
    mask &= mask - 1;
    return q;
  };
  for (;;) {
    const size_t q = next();
    if (q == std::string_view::npos || q + 1 >= n || whole[q + 1] != kQuote) return q;
    doubled = true;
    next();  // the doubled quote's second half
  }
}

// The same, a quote at a time: the general path.
size_t FindClosingQuote(std::string_view whole, size_t p, bool& doubled) {
  for (size_t q = whole.find(kQuote, p + 1); q != std::string_view::npos;
       q = whole.find(kQuote, q + 2)) {
    if (q + 1 >= whole.size() || whole[q + 1] != kQuote) return q;
    doubled = true;
  }
  return std::string_view::npos;
}

}  // namespace

// A piece is quoted by OpensQuotedPiece. It runs to its closing quote (a doubled quote inside
// is one literal quote); the delim-length characters after the closing quote are skipped
// unseen. An unclosed quote makes the rest of the text one last piece, taken as it stands.
// (Not inlined: in the record loop's body it left too few registers for either.)
[[gnu::noinline]] TCutEnd CutDelimitedInPlace(std::string& textIn, std::string_view delim,
                                              bool trim, bool apostrophe,
                                              TPieceList& pieces) {
  char* const text = textIn.data();
  const size_t n = textIn.size();
  const size_t d = delim.size();
  TCutEnd end;
  if (n == 0 || d == 0) {
    pieces.clear();
    return end;
  }
  const std::string_view whole(text, n);
  // One look at the whole text spares every piece its own search for apostrophes.
  const bool replaceApostrophes = apostrophe && whole.find(kApostrophe) != std::string_view::npos;

  // The pieces go to slots held in locals: the vector's own fields would be reloaded after
  // every write to the text, which may alias them as far as the compiler knows. (One place
  // adds the pieces, so that the locals stay in registers.)
  pieces.resize(std::max<size_t>(pieces.capacity(), kInitialPieces));
  TPiece* slots = pieces.data();
  size_t room = pieces.size();
  size_t count = 0;

  const bool fast = FastPathsOn();
  const bool plain = fast && d == 1 && !trim && !replaceApostrophes;
  size_t p = 0;
  while (p < n) {
    if (plain) {
      p = CutPlainPieces(text, n, delim[0], p, slots, room, count);
      if (p >= n) break;
    }
    const bool isQuoted = OpensQuotedPiece(text, n, p);
    size_t q;
    bool doubled = false;
    if (isQuoted) {
      q = fast ? FindClosingQuoteByBlocks(whole, p, doubled) : FindClosingQuote(whole, p, doubled);
    } else {
      q = fast && d == 1 ? FindByte(whole, delim[0], p) : whole.find(delim, p);
    }

    size_t at;
    size_t size;
    size_t next;
    uint8_t rewrite = replaceApostrophes ? TPiece::kApostrophes : TPiece::kNothing;
    if (q == std::string_view::npos) {  // the rest of the text is the last piece
      std::string_view rest(text + p, n - p);
      if (trim) rest = TrimView(rest);
      at = static_cast<size_t>(rest.data() - text);
      size = rest.size();
      next = n;
      end.unclosedQuote = isQuoted;
    } else if (isQuoted) {
      at = p + 1;
      size = q - p - 1;
      if (doubled) rewrite |= TPiece::kDoubledQuotes;
      next = q + 1 + d;
    } else {
      std::string_view piece(text + p, q - p);  // p < q <= n
      if (trim) piece = TrimView(piece);
      at = static_cast<size_t>(piece.data() - text);
      size = piece.size();
      next = q + d;
    }

    if (count == room) [[unlikely]] {
      slots = GrowPieces(pieces);
      room = pieces.size();
    }
    slots[count++] = TPiece(text + at, size, isQuoted && q != std::string_view::npos, rewrite);
    p = next;
    if (trim) {
      while (p < n && text[p] == kBlank) ++p;
    }
  }
  pieces.resize(count);
  return end;
}

void FinishPiece(TPiece& piece) {
  assert(piece.size != TPiece::kUnset);
  char* const text = piece.data;
  if (piece.pending & TPiece::kDoubledQuotes) {
    // Each doubled quote becomes one, moving the rest of the piece up. (The size in a local: the
    // bytes written might alias the piece.)
    const size_t size = piece.size;
    size_t to = 0;
    for (size_t from = 0; from < size; ++from) {
      const char c = text[from];
      text[to++] = c;
      if (c == kQuote) ++from;
    }
    piece.size = to;
  }
  if (piece.pending & TPiece::kApostrophes)
    std::replace(text, text + piece.size, kApostrophe, kQuote);
  piece.pending = TPiece::kNothing;
}

TCutEnd SplitDelimitedInPlace(std::string& text, std::string_view delim, bool trim,
                              bool apostrophe, TPieceList& pieces) {
  const TCutEnd end = CutDelimitedInPlace(text, delim, trim, apostrophe, pieces);
  for (TPiece& piece : pieces) {
    if (piece.pending != TPiece::kNothing) FinishPiece(piece);
  }
  return end;
}

int SplitDelimited(std::string_view text, std::string_view delim, TTaggedList& list,
                   int minCount, bool clear, bool trim, bool apostrophe,
                   std::vector<bool>* quoted) {
  if (clear) {
    list.Clear();
    if (quoted) quoted->clear();
  }
  if (text.empty() || delim.empty()) return 0;
  std::string copy(text);  // the cutting works in place
  TPieceList pieces;
  SplitDelimitedInPlace(copy, delim, trim, apostrophe, pieces);
  for (const TPiece& piece : pieces) {
    list.Add(piece.View());
    if (quoted) quoted->push_back(piece.quoted);
  }
  while (list.Count() < minCount) {
    list.Add(std::string_view());
    if (quoted) quoted->push_back(false);
  }
  return list.Count();
}

bool DetectDelimitedFormat(std::string_view headerLine, char& delimiter, char& quoteChar) {
  const std::string_view line = TrimLineView(headerLine, '\t');
  char found = '\0';
  for (char candidate : {',', ';', '\t'}) {  // in order of precedence
    if (line.find(candidate) != std::string_view::npos) {
      found = candidate;
      break;
    }
  }
  if (found == '\0') return false;
  delimiter = found;
  // The quote character is the first non-blank one; a line of TABs (blank once converted) has none.
  const std::string_view names = TrimView(headerLine);
  const char first = names.empty() ? '\0' : names.front();
  quoteChar = first == kQuote || first == kApostrophe ? first : '\0';
  return true;
}

}  // namespace velkorin
