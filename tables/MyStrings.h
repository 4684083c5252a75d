// Text operations on single-byte strings: the shared primitives (trimming, casing, search,
// integer parsing) and the cutting, matching and code-page operations built on them.
// Positions count from 1; operations that find nothing answer 0 or -1 as stated.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "tables/TaggedList.h"

namespace velkorin {

// ---- primitives ----------------------------------------------------------------------------

// Removes every character with a code from 0 to 32 at both ends (128 and up are kept).
// (Inline: it runs for every value of every record.)
inline std::string_view TrimView(std::string_view text) {
  size_t b = 0;
  size_t e = text.size();
  while (b < e && static_cast<unsigned char>(text[b]) <= 32) ++b;
  while (e > b && static_cast<unsigned char>(text[e - 1]) <= 32) --e;
  return text.substr(b, e - b);
}
std::string Trim(std::string_view text);
// Trims a whole line read from a delimited file. Where TAB is the delimiter, TABs at the ends are
// kept (only other characters from 0 to 32 go), so empty first or last cells keep their column.
std::string_view TrimLineView(std::string_view line, char delimiter);

// a..z to A..Z; every other byte unchanged.
std::string AsciiUpper(std::string_view text);
bool AsciiEqualIgnoreCase(std::string_view a, std::string_view b);

// Locale casing in the ANSI code page, one byte in, one byte out.
std::string LocaleUpper(std::string_view text);
std::string LocaleLower(std::string_view text);
void LocaleUpperInPlace(std::string& text);
void LocaleLowerInPlace(std::string& text);

// Position (from 1) of the first occurrence of sub in text; 0 when none or either is empty.
int Pos(std::string_view sub, std::string_view text);

// Every occurrence of from replaced by to, left to right; inserted text is not searched again.
std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to);

// Blanks (32 only), an optional sign, then decimal digits (fitting 32 bits) or up to 8 hex digits
// after $, x, X, 0x or 0X; nothing may follow. Any other text gives def.
int32_t StrToIntDef(std::string_view text, int32_t def);
// The same, answering false instead of a default.
bool TryStrToInt(std::string_view text, int32_t& value);

std::string IntToStr(int64_t value);

// How a text that begins with the quote character loses its quotes.
enum class QuoteRule {
  // The first and the last character go; one character alone leaves the empty text (values and
  // names, whose last character is not looked at).
  StripEnds,
  // As StripEnds from three characters up; two quote characters are the empty cell; one
  // character, or a quote followed by another character, stays as it is (table cells).
  StripEndsKeepShort,
};
// text without its enclosing quotes by rule; unchanged when quoteChar is 0 or text does not
// begin with it. The result lies inside text.
std::string_view Unquote(std::string_view text, char quoteChar, QuoteRule rule);

// ---- cutting, searching, matching, code pages ----------------------------------------------

// A piece of a text cut in place: it points into the text.
struct TPiece {
  // Left unset: the cutting sets every piece it hands out, and growing the list of pieces
  // for the next line then costs nothing per piece.
  TPiece() {}
  TPiece(char* text, size_t length, bool fromQuotes) : data(text), size(length), quoted(fromQuotes) {}
  char* data;
  size_t size;
  bool quoted;  // taken from between double quotes
  std::string_view View() const { return {data, size}; }
};

// The cutting of SplitDelimited, done inside text itself (apostrophes replaced and doubled
// quotes undone there), so that the record loop copies nothing. pieces is refilled.
void SplitDelimitedInPlace(std::string& text, std::string_view delim, bool trim, bool apostrophe,
                           std::vector<TPiece>& pieces);

// The format of a delimited file from its header line (not blank): the quote character is the
// line's first non-blank character when that is a double quote or an apostrophe, else 0; the
// delimiter is a comma if the line holds one, else a semicolon, else a TAB (TABs at the line's
// ends count: they may border empty names). False, with nothing set, when there is none.
bool DetectDelimitedFormat(std::string_view headerLine, char& delimiter, char& quoteChar);

// Cuts text at delim into list (see the algorithm in the .cpp). A piece whose first character is
// a double quote is taken from between its quotes, a doubled quote inside standing for one.
// When quoted is given, it receives one flag per piece added: whether it was taken from quotes.
// Returns the list's count afterwards.
int SplitDelimited(std::string_view text, std::string_view delim, TTaggedList& list,
                   int minCount, bool clear, bool trim, bool apostrophe,
                   std::vector<bool>* quoted = nullptr);

inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Position of the first c at or after from, or npos. Eight bytes at a time: for short texts
// (pieces the general cutting meets, dates of the rarer forms), where a library call costs more
// than the search.
inline size_t FindByte(std::string_view text, char c, size_t from) {
  constexpr uint64_t kOnes = 0x0101010101010101ULL;
  constexpr uint64_t kHighs = 0x8080808080808080ULL;
  const uint64_t pattern = kOnes * static_cast<unsigned char>(c);
  const size_t n = text.size();
  size_t i = from;
  for (; i + 8 <= n; i += 8) {
    uint64_t word;
    std::memcpy(&word, text.data() + i, sizeof word);
    word ^= pattern;
    // The lowest flagged byte is exact (a borrow only disturbs the bytes above it).
    const uint64_t found = (word - kOnes) & ~word & kHighs;
    if (found == 0) continue;
    if constexpr (std::endian::native == std::endian::little)
      return i + static_cast<size_t>(std::countr_zero(found)) / 8;
    break;
  }
  for (; i < n; ++i) {
    if (text[i] == c) return i;
  }
  return std::string_view::npos;
}

// Copies count bytes in a few overlapping word moves: values are short, and a library call
// for each costs more than the copy.
inline void CopyShort(char* to, const char* from, size_t count) {
  constexpr size_t kWord = 8;
  constexpr size_t kHalf = 4;
  if (count >= kWord) {
    for (size_t k = 0; k + kWord < count; k += kWord) std::memcpy(to + k, from + k, kWord);
    std::memcpy(to + count - kWord, from + count - kWord, kWord);
  } else if (count >= kHalf) {
    std::memcpy(to, from, kHalf);
    std::memcpy(to + count - kHalf, from + count - kHalf, kHalf);
  } else if (count > 0) {
    to[0] = from[0];
    to[count / 2] = from[count / 2];
    to[count - 1] = from[count - 1];
  }
}

// The last character, or 0 for the empty text.
char LastChar(std::string_view text);

// Position of the first c at or after start (from 1), or -1.
int CharPosFrom(char c, std::string_view text, int start);

int CharCount(std::string_view text, char c);

// Stores the trimmed pieces before each delimiter into target (entries from 0; target grows if
// it is too short) and returns their number, which equals CharCount(text, delim).
int SplitTrimmed(std::string_view text, std::vector<std::string>& target, char delim);

// Whether text matches pattern ("?" any one character, "*" any run); fold ignores case.
bool WildMatch(std::string_view text, std::string_view pattern, bool fold);

// Translation between the ANSI and the OEM code page; a zero character ends the text.
std::string AnsiToOem(std::string_view text);
std::string OemToAnsi(std::string_view text);
// The same into out (reusing its storage; out may be text itself).
void AnsiToOemInto(std::string_view text, std::string& out);
void OemToAnsiInto(std::string_view text, std::string& out);
// The same in place: the text is cut at its first zero character and translated.
void AnsiToOemInPlace(std::string& text);
void OemToAnsiInPlace(std::string& text);

}  // namespace velkorin
