#include "tables/MyStrings.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "platform/Platform.h"

namespace velkorin {
namespace {

constexpr char kQuote = '"';
constexpr char kApostrophe = '\'';
constexpr char kBlank = ' ';
constexpr size_t kInitialPieces = 16;

inline bool IsTrimmed(unsigned char c) { return c <= 32; }

// Room for twice as many pieces; returns where they now lie.
[[gnu::noinline]] TPiece* GrowPieces(std::vector<TPiece>& pieces) {
  pieces.resize(pieces.size() * 2);
  return pieces.data();
}

// Whether a table keeps the ASCII range as it is (code-page tables usually do).
bool KeepsAscii(const unsigned char* table) {
  for (int b = 0; b < 128; ++b) {
    if (table[b] != b) return false;
  }
  return true;
}

// KeepsAscii of the table last asked about, worked out again only for another table: a table
// never changes once built, and selecting another code-page pair hands out other tables.
class AsciiKeptCache {
 public:
  bool Of(const unsigned char* table) {
    if (table != table_) {
      kept_ = KeepsAscii(table);
      table_ = table;
    }
    return kept_;
  }

 private:
  const unsigned char* table_ = nullptr;
  bool kept_ = false;
};

// Translates text into out (which may be text itself) up to its first zero character; returns
// the number of characters translated. Every input line passes here, eight bytes at a time.
size_t MapUntilZero(std::string_view text, char* out, const unsigned char* table, bool asciiKept) {
  constexpr uint64_t kOnes = 0x0101010101010101ULL;
  constexpr uint64_t kHighs = 0x8080808080808080ULL;
  const auto* src = reinterpret_cast<const unsigned char*>(text.data());
  auto* dst = reinterpret_cast<unsigned char*>(out);
  const size_t n = text.size();
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t word;
    std::memcpy(&word, src + i, sizeof word);
    if ((word - kOnes) & ~word & kHighs) break;  // a zero byte among these eight
    if (asciiKept && !(word & kHighs)) {  // eight ASCII bytes that the table keeps
      std::memcpy(dst + i, &word, sizeof word);
      continue;
    }
    unsigned char mapped[8];
    for (int k = 0; k < 8; ++k) mapped[k] = table[src[i + static_cast<size_t>(k)]];
    std::memcpy(dst + i, mapped, sizeof mapped);
  }
  for (; i < n && src[i] != 0; ++i) dst[i] = table[src[i]];
  return i;
}

void MapInPlace(std::string& text, const unsigned char* table) {
  for (char& c : text) c = static_cast<char>(table[static_cast<unsigned char>(c)]);
}

// Compares a segment that may hold "?" (any one character) with text at the same length.
bool EqualWithQuestion(std::string_view segment, std::string_view text) {
  for (size_t k = 0; k < segment.size(); ++k) {
    if (segment[k] != '?' && segment[k] != text[k]) return false;
  }
  return true;
}

// 0x80 for each of the eight bytes of text at from (fewer at its end) that are c, the first
// byte's in the lowest bits. Exact for every byte: no borrow runs from one byte to the next.
// Precondition: from < text.size().
inline uint64_t ByteFlags(std::string_view text, size_t from, char c) {
  constexpr size_t kWord = 8;
  constexpr uint64_t kOnes = 0x0101010101010101ULL;
  constexpr uint64_t kLows = 0x7F7F7F7F7F7F7F7FULL;
  const size_t count = std::min(kWord, text.size() - from);
  uint64_t word = 0;
  if (count == kWord && std::endian::native == std::endian::little) {
    std::memcpy(&word, text.data() + from, sizeof word);
  } else {
    for (size_t k = 0; k < count; ++k)
      word |= uint64_t{static_cast<unsigned char>(text[from + k])} << (8 * k);
  }
  const uint64_t x = word ^ (kOnes * static_cast<unsigned char>(c));
  uint64_t flags = ~(((x & kLows) + kLows) | x | kLows);
  if (count < kWord) flags &= (uint64_t{1} << (8 * count)) - 1;
  return flags;
}

// Cuts the plain pieces (no quote first, no trimming, no apostrophes to replace) that follow
// one another from p on, each ended by the one-character delimiter c, into slots from count on
// while there is room. Returns where it stopped: at a piece it leaves to the general cutting.
// The delimiters come from the flags of the eight bytes at hand, kept from piece to piece (each
// one cleared as it is used), so that a piece's end is known from the flags at hand rather than
// by a new search that would first wait for the previous piece's end.
size_t CutPlainPieces(char* text, size_t n, char c, size_t p, TPiece* slots, size_t room,
                      size_t& count) {
  const std::string_view whole(text, n);
  size_t cut = count;  // in a local: the pieces written might alias count
  size_t at = p;
  uint64_t flags = ByteFlags(whole, at, c);
  while (p < n && cut < room && !(p + 1 < n && text[p] == kQuote)) {
    while (flags == 0 && at + 8 < n) {
      at += 8;
      flags = ByteFlags(whole, at, c);
    }
    if (flags == 0) break;  // no delimiter left: the last piece runs to the end
    const size_t q = at + static_cast<size_t>(std::countr_zero(flags)) / 8;
    flags &= flags - 1;
    slots[cut++] = TPiece(text + p, q - p, false);
    p = q + 1;
  }
  count = cut;
  return p;
}

// The closing quote of the quoted piece that begins at p, or npos when there is none; doubled
// tells whether a doubled quote came before it. The quotes come from word flags as above.
size_t FindClosingQuote(std::string_view whole, size_t p, bool& doubled) {
  const size_t n = whole.size();
  size_t at = p + 1;
  uint64_t flags = ByteFlags(whole, at, kQuote);
  auto next = [&]() {
    while (flags == 0) {
      at += 8;
      if (at >= n) return std::string_view::npos;
      flags = ByteFlags(whole, at, kQuote);
    }
    const size_t q = at + static_cast<size_t>(std::countr_zero(flags)) / 8;
    flags &= flags - 1;
    return q;
  };
  for (;;) {
    const size_t q = next();
    if (q == std::string_view::npos || q + 1 >= n || whole[q + 1] != kQuote) return q;
    doubled = true;
    next();  // the doubled quote's second half
  }
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

// ---- primitives ----

std::string Trim(std::string_view text) { return std::string(TrimView(text)); }

std::string_view TrimLineView(std::string_view line, char delimiter) {
  if (delimiter != '\t') return TrimView(line);
  auto trimmable = [](char c) { return c != '\t' && IsTrimmed(static_cast<unsigned char>(c)); };
  size_t b = 0;
  size_t e = line.size();
  while (b < e && trimmable(line[b])) ++b;
  while (e > b && trimmable(line[e - 1])) --e;
  return line.substr(b, e - b);
}

std::string AsciiUpper(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

bool AsciiEqualIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i];
    char y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
    if (x != y) return false;
  }
  return true;
}

void LocaleUpperInPlace(std::string& text) { MapInPlace(text, platform::CodePages().Upper); }
void LocaleLowerInPlace(std::string& text) { MapInPlace(text, platform::CodePages().Lower); }

std::string LocaleUpper(std::string_view text) {
  std::string out(text);
  LocaleUpperInPlace(out);
  return out;
}

std::string LocaleLower(std::string_view text) {
  std::string out(text);
  LocaleLowerInPlace(out);
  return out;
}

int Pos(std::string_view sub, std::string_view text) {
  if (sub.empty() || text.empty()) return 0;
  size_t at = text.find(sub);
  return at == std::string_view::npos ? 0 : static_cast<int>(at) + 1;
}

std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to) {
  if (from.empty()) return std::string(text);
  std::string out;
  size_t p = 0;
  for (size_t at; (at = text.find(from, p)) != std::string_view::npos; p = at + from.size()) {
    out.append(text.substr(p, at - p)).append(to);
  }
  out.append(text.substr(p));
  return out;
}

bool TryStrToInt(std::string_view text, int32_t& value) {
  size_t i = 0;
  while (i < text.size() && text[i] == kBlank) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';

  std::string_view rest = text.substr(i);
  size_t prefix = 0;
  if (!rest.empty() && (rest[0] == '$' || rest[0] == 'x' || rest[0] == 'X')) {
    prefix = 1;
  } else if (rest.size() >= 2 && rest[0] == '0' && (rest[1] == 'x' || rest[1] == 'X')) {
    prefix = 2;
  }
  if (prefix > 0) {
    std::string_view digits = rest.substr(prefix);
    if (digits.empty() || digits.size() > 8) return false;
    uint32_t pattern = 0;
    for (char c : digits) {
      int h = HexValue(c);
      if (h < 0) return false;
      pattern = pattern << 4 | static_cast<uint32_t>(h);
    }
    if (negative) pattern = 0u - pattern;
    value = static_cast<int32_t>(pattern);
    return true;
  }
  if (rest.empty()) return false;
  int64_t magnitude = 0;
  for (char c : rest) {
    if (c < '0' || c > '9') return false;
    magnitude = magnitude * 10 + (c - '0');
    if (magnitude > int64_t{std::numeric_limits<int32_t>::max()} + 1) return false;
  }
  int64_t signedValue = negative ? -magnitude : magnitude;
  if (signedValue > std::numeric_limits<int32_t>::max()) return false;
  value = static_cast<int32_t>(signedValue);
  return true;
}

int32_t StrToIntDef(std::string_view text, int32_t def) {
  int32_t value;
  return TryStrToInt(text, value) ? value : def;
}

std::string IntToStr(int64_t value) { return std::to_string(value); }

// ---- cutting, searching, matching ----

// A piece is quoted only when it begins with a double quote and that is not the text's last
// character. It runs to its closing quote (a doubled quote inside is one literal quote); the
// delim-length characters after the closing quote are skipped unseen. An unclosed quote makes
// the rest of the text one last piece, taken as it stands.
// (Not inlined: in the record loop's body it left too few registers for either.)
[[gnu::noinline]] void SplitDelimitedInPlace(std::string& textIn, std::string_view delim,
                                             bool trim, bool apostrophe,
                                             std::vector<TPiece>& pieces) {
  char* const text = textIn.data();
  const size_t n = textIn.size();
  const size_t d = delim.size();
  if (n == 0 || d == 0) {
    pieces.clear();
    return;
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

  const bool plain = d == 1 && !trim && !replaceApostrophes;
  size_t p = 0;
  while (p < n) {
    if (plain) {
      p = CutPlainPieces(text, n, delim[0], p, slots, room, count);
      if (p >= n) break;
    }
    const bool isQuoted = p + 1 < n && text[p] == kQuote;
    size_t q;
    bool doubled = false;
    if (isQuoted) {
      q = FindClosingQuote(whole, p, doubled);
    } else {
      q = d == 1 ? FindByte(whole, delim[0], p) : whole.find(delim, p);
    }

    size_t at;
    size_t size;
    size_t next;
    if (q == std::string_view::npos) {  // the rest of the text is the last piece
      std::string_view rest(text + p, n - p);
      if (trim) rest = TrimView(rest);
      at = static_cast<size_t>(rest.data() - text);
      size = rest.size();
      next = n;
    } else if (isQuoted) {
      at = p + 1;
      size = q - p - 1;
      if (doubled) {  // each doubled quote becomes one, moving the rest of the piece up
        size_t to = p + 1;
        for (size_t from = p + 1; from < q; ++from) {
          text[to++] = text[from];
          if (text[from] == kQuote) ++from;
        }
        size = to - p - 1;
      }
      next = q + 1 + d;
    } else {
      std::string_view piece(text + p, q - p);  // p < q <= n
      if (trim) piece = TrimView(piece);
      at = static_cast<size_t>(piece.data() - text);
      size = piece.size();
      next = q + d;
    }

    if (replaceApostrophes) std::replace(text + at, text + at + size, kApostrophe, kQuote);
    if (count == room) [[unlikely]] {
      slots = GrowPieces(pieces);
      room = pieces.size();
    }
    slots[count++] = TPiece(text + at, size, isQuoted && q != std::string_view::npos);
    p = next;
    if (trim) {
      while (p < n && text[p] == kBlank) ++p;
    }
  }
  pieces.resize(count);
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
  std::vector<TPiece> pieces;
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
  const char first = TrimView(headerLine).front();
  quoteChar = first == kQuote || first == kApostrophe ? first : '\0';
  return true;
}

std::string_view Unquote(std::string_view text, char quoteChar, QuoteRule rule) {
  if (quoteChar == '\0' || text.empty() || text.front() != quoteChar) return text;
  if (text.size() > 2) return text.substr(1, text.size() - 2);
  if (rule == QuoteRule::StripEnds) return text.substr(1, 0);
  if (text.size() == 2 && text.back() == quoteChar) return text.substr(1, 0);
  return text;
}

char LastChar(std::string_view text) { return text.empty() ? '\0' : text.back(); }

int CharPosFrom(char c, std::string_view text, int start) {
  if (text.empty()) return -1;
  size_t from = start < 1 ? 0 : static_cast<size_t>(start) - 1;
  if (from >= text.size()) return -1;
  size_t at = text.find(c, from);
  return at == std::string_view::npos ? -1 : static_cast<int>(at) + 1;
}

int CharCount(std::string_view text, char c) {
  return static_cast<int>(std::count(text.begin(), text.end(), c));
}

int SplitTrimmed(std::string_view text, std::vector<std::string>& target, char delim) {
  int p = 1;
  int k = 0;
  for (int q; (q = CharPosFrom(delim, text, p)) > 0; p = q + 1) {
    if (static_cast<size_t>(k) >= target.size()) target.resize(static_cast<size_t>(k) + 1);
    target[static_cast<size_t>(k)] =
        Trim(text.substr(static_cast<size_t>(p) - 1, static_cast<size_t>(q - p)));
    ++k;
  }
  return k;
}

// Literal equality first, then "*" runs collapsed; a pattern character equal to the text's
// is taken literally before any wildcard meaning; a middle segment is taken at its leftmost
// occurrence, the last one is compared with the end of the text.
bool WildMatch(std::string_view textIn, std::string_view patternIn, bool fold) {
  if (textIn == patternIn) return true;
  std::string pattern(patternIn);
  for (size_t at; (at = pattern.find("**")) != std::string::npos;) pattern.erase(at, 1);
  if (pattern == "*") return true;
  std::string text(textIn);
  if (fold) {
    LocaleUpperInPlace(text);
    LocaleUpperInPlace(pattern);
  }
  if (text.empty() || pattern.empty()) return false;

  const std::string_view t = text;
  const std::string_view pat = pattern;
  size_t i = 0;
  size_t j = 0;
  while (i < t.size() && j < pat.size()) {
    if (t[i] == pat[j] || pat[j] == '?') {
      ++i;
      ++j;
    } else if (pat[j] == '*') {
      std::string_view rest = pat.substr(j + 1);
      size_t star = rest.find('*');
      if (star == std::string_view::npos) {
        if (rest.empty()) return true;
        if (rest.size() > t.size() - i) return false;
        return EqualWithQuestion(rest, t.substr(t.size() - rest.size()));
      }
      std::string_view segment = rest.substr(0, star);
      size_t found = std::string_view::npos;
      for (size_t at = i; at + segment.size() <= t.size(); ++at) {
        if (EqualWithQuestion(segment, t.substr(at, segment.size()))) {
          found = at;
          break;
        }
      }
      if (found == std::string_view::npos) return false;
      i = found + segment.size();
      j = j + 1 + star;
    } else {
      return false;
    }
  }
  if (i < t.size()) return false;
  if (j < pat.size()) return pat.substr(j) == "*";
  return true;
}

// ---- code pages ----

void AnsiToOemInto(std::string_view text, std::string& out) {
  const unsigned char* table = platform::CodePages().AnsiToOem;
  static AsciiKeptCache asciiKept;
  out.resize(text.size());
  out.resize(MapUntilZero(text, out.data(), table, asciiKept.Of(table)));
}

void OemToAnsiInto(std::string_view text, std::string& out) {
  const unsigned char* table = platform::CodePages().OemToAnsi;
  static AsciiKeptCache asciiKept;
  out.resize(text.size());
  out.resize(MapUntilZero(text, out.data(), table, asciiKept.Of(table)));
}

void AnsiToOemInPlace(std::string& text) { AnsiToOemInto(text, text); }
void OemToAnsiInPlace(std::string& text) { OemToAnsiInto(text, text); }

std::string AnsiToOem(std::string_view text) {
  std::string out;
  AnsiToOemInto(text, out);
  return out;
}

std::string OemToAnsi(std::string_view text) {
  std::string out;
  OemToAnsiInto(text, out);
  return out;
}

}  // namespace velkorin
