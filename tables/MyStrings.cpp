/*
 * Works on byte strings by scanning them directly, mostly through views, so a text is copied only
 * where a changed or stored result is needed. Searches keep 0-based offsets inside and add 1 on
 * the way out, which leaves 0 or -1 free to mean "not found". SplitTrimmed walks a line by
 * repeated CharPosFrom calls, StrToIntDef rests on TryStrToInt, and WildMatch uses
 * EqualWithQuestion for the segments between stars. Nothing is kept between calls.
 */
#include "tables/MyStrings.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "tables/CodePageText.h"

namespace velkorin {
namespace {

constexpr char kBlank = ' ';
// The unsigned parameter matters: where char is signed, a byte such as 0xC0 would be negative and
// pass for a blank.
inline bool IsTrimmed(unsigned char c) { return c <= 32; }

// Compares a segment that may hold "?" (any one character) with text at the same length.
bool EqualWithQuestion(std::string_view segment, std::string_view text) {
  // Both views must have the same length, since k indexes text unchecked. A "?" is special in
  // segment only; one in text is an ordinary character.
  for (size_t k = 0; k < segment.size(); ++k) {
    if (segment[k] != '?' && segment[k] != text[k]) return false;
  }
  return true;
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
  // A TAB stops the trimming, so blanks behind it stay: " \t A" becomes "\t A".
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

int Pos(std::string_view sub, std::string_view text) {
  if (sub.empty() || text.empty()) return 0;
  size_t at = text.find(sub);
  return at == std::string_view::npos ? 0 : static_cast<int>(at) + 1;
}

std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to) {
  if (from.empty()) return std::string(text);
  std::string out;
  size_t p = 0;
  // The search resumes behind the match, so matches never overlap: "aaa" with "aa" replaced by "b"
  // gives "ba".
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
    // Leading zeros count towards the eight digits, so the shift below cannot push a set bit out
    // of the 32.
    if (digits.empty() || digits.size() > 8) return false;
    uint32_t pattern = 0;
    for (char c : digits) {
      int h = HexValue(c);
      if (h < 0) return false;
      pattern = pattern << 4 | static_cast<uint32_t>(h);
    }
    // Negation in unsigned arithmetic wraps without overflow: "-$1" gives 0xFFFFFFFF, stored as
    // -1, the same value as "$FFFFFFFF".
    if (negative) pattern = 0u - pattern;
    value = static_cast<int32_t>(pattern);
    return true;
  }
  if (rest.empty()) return false;
  int64_t magnitude = 0;
  for (char c : rest) {
    if (c < '0' || c > '9') return false;
    magnitude = magnitude * 10 + (c - '0');
    // Checked after each digit, so a long text cannot overflow the 64 bits. 2147483648 passes here
    // because it is valid with a minus; without one, the test after the loop refuses it.
    if (magnitude > int64_t{std::numeric_limits<int32_t>::max()} + 1) return false;
  }
  int64_t signedValue = negative ? -magnitude : magnitude;
  if (signedValue > std::numeric_limits<int32_t>::max()) return false;
  value = static_cast<int32_t>(signedValue);
  return true;
}

int32_t StrToIntDef(std::string_view text, int32_t def) {
  int32_t value;
  // value is read only after success; TryStrToInt leaves it unset on failure.
  return TryStrToInt(text, value) ? value : def;
}

std::string IntToStr(int64_t value) { return std::to_string(value); }

// ---- searching and matching ----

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
  // Text after the last delimiter is not stored: "a;b" yields one entry, "a;b;" two. Callers that
  // want the last piece end the text with a delimiter. Entries of target beyond the returned count
  // keep their old content.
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
  // Each pass removes one star, so "a***b" ends as "a*b". Later code relies on this: no segment
  // between two stars is empty.
  for (size_t at; (at = pattern.find("**")) != std::string::npos;) pattern.erase(at, 1);
  if (pattern == "*") return true;
  std::string text(textIn);
  if (fold) {
    LocaleUpperInPlace(text);
    LocaleUpperInPlace(pattern);
  }
  // An empty text gets past this point by no pattern; "*" has already been answered above.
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
        // The tail may not reach back into text already matched: "ab*ba" against "aba" has one
        // character left for two, so it fails.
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
      // Lands on the star that closed the segment. For "a*c*" against "abcd", j goes from 1 to 3
      // and i to 3, behind the "c".
      j = j + 1 + star;
    } else {
      return false;
    }
  }
  if (i < t.size()) return false;
  // The text is used up, so what remains of the pattern must be able to match nothing: "ab*"
  // accepts "ab", "ab*c" does not.
  if (j < pat.size()) return pat.substr(j) == "*";
  return true;
}

}  // namespace velkorin
