// Text operations on single-byte strings: the shared primitives (trimming, ASCII casing, search,
// integer parsing) and the matching built on them.
// Positions count from 1; operations that find nothing answer 0 or -1 as stated.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "tables/Words.h"

namespace velkorin {

// ---- primitives ----------------------------------------------------------------------------

// Removes every character with a code from 0 to 32 at both ends (128 and up are kept).
// (Always inline: it runs for every value of every record, and the compiler would call it.)
[[gnu::always_inline]] inline std::string_view TrimView(std::string_view text) {
  size_t b = 0;
  size_t e = text.size();
  while (b < e && static_cast<unsigned char>(text[b]) <= 32) ++b;
  while (e > b && static_cast<unsigned char>(text[e - 1]) <= 32) --e;
  return text.substr(b, e - b);
}
std::string Trim(std::string_view text);
// Room for a conversion to write n bytes into out: out grows to n when it is shorter, and keeps
// its length otherwise; SetLength then sets what was written. (Both inline: every line passes,
// and a conversion's buffer keeps its length from line to line.)
inline char* RoomFor(std::string& out, size_t n) {
  if (out.size() < n) out.resize(n);
  return out.data();
}
// Cuts out to its first n bytes. Precondition: n <= out.size().
inline void SetLength(std::string& out, size_t n) { out.erase(n); }

// Trims a whole line read from a delimited file. Where TAB is the delimiter, TABs at the ends are
// kept (only other characters from 0 to 32 go), so empty first or last cells keep their column.
std::string_view TrimLineView(std::string_view line, char delimiter);

// a..z to A..Z; every other byte unchanged.
std::string AsciiUpper(std::string_view text);
bool AsciiEqualIgnoreCase(std::string_view a, std::string_view b);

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

// ---- searching and matching ----------------------------------------------------------------

inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Position of the first c at or after from, or npos. Eight bytes at a time: for short texts
// (pieces the general cutting meets, dates of the rarer forms), where a library call costs more
// than the search.
inline size_t FindByte(std::string_view text, char c, size_t from) {
  const size_t n = text.size();
  size_t i = from;
  for (; i + words::kWordBytes <= n; i += words::kWordBytes) {
    const uint64_t word = words::LoadLittle(text.data() + i, words::kWordBytes);
    const uint64_t found = words::FirstEqualFlags(word, c);
    if (found != 0) return i + words::FirstFlagged(found);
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

}  // namespace velkorin
