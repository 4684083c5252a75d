#include "dbf/LogicalValue.h"

#include <array>
#include <span>
#include <string_view>

#include "platform/Platform.h"
#include "tables/MyStrings.h"

namespace velkorin {
namespace {

// The words in capitals; the Cyrillic ones are Д and ДА, Н and НЕТ.
constexpr std::u32string_view kTrueWords[] = {U"T", U"TRUE", U"Y",      U"YES",
                                              U"1", U"\u0414", U"\u0414\u0410"};
constexpr std::u32string_view kFalseWords[] = {U"F", U"FALSE", U"N",      U"NO",
                                               U"0", U"\u041D", U"\u041D\u0415\u0422"};

// The small letters of both alphabets lie this far above their capitals.
constexpr char32_t kLatinSmallFirst = U'a';
constexpr char32_t kLatinSmallLast = U'z';
constexpr char32_t kCyrillicSmallFirst = 0x0430;
constexpr char32_t kCyrillicSmallLast = 0x044F;
constexpr char32_t kSmallAboveCapital = 0x20;

// Each OEM byte as the character it stands for, a small letter of either alphabet as its capital.
const std::array<char32_t, 256>& Capitals() {
  static const std::array<char32_t, 256> table = [] {
    std::array<char32_t, 256> t{};
    const platform::CodePageTables& cp = platform::CodePages();
    for (size_t b = 0; b < t.size(); ++b) {
      const char32_t c = cp.OemUnicode[b];
      const bool small = (c >= kLatinSmallFirst && c <= kLatinSmallLast) ||
                         (c >= kCyrillicSmallFirst && c <= kCyrillicSmallLast);
      t[b] = small ? c - kSmallAboveCapital : c;
    }
    return t;
  }();
  return table;
}

// Whether the OEM text is one of the words, letter case aside.
bool IsOneOf(std::string_view text, std::span<const std::u32string_view> words) {
  const std::array<char32_t, 256>& capitalOf = Capitals();
  for (const std::u32string_view word : words) {
    if (text.size() != word.size()) continue;
    size_t i = 0;
    while (i < text.size() && capitalOf[static_cast<unsigned char>(text[i])] == word[i]) ++i;
    if (i == text.size()) return true;
  }
  return false;
}

}  // namespace

std::optional<bool> ReadLogical(std::string_view value) {
  const std::string_view text = TrimView(value);
  if (IsOneOf(text, kTrueWords)) return true;
  if (IsOneOf(text, kFalseWords)) return false;
  return std::nullopt;
}

bool PutLogical(char* out, std::string_view value) {
  const std::optional<bool> logical = ReadLogical(value);
  if (!logical) {
    *out = dbf::kLogicalUnset;
    return TrimView(value).empty();
  }
  *out = *logical ? dbf::kLogicalTrue : dbf::kLogicalFalse;
  return true;
}

}  // namespace velkorin
