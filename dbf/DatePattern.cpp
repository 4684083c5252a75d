#include "dbf/DatePattern.h"

#include <algorithm>
#include <iterator>

#include "platform/Platform.h"
#include "tables/MyStrings.h"

namespace velkorin {
namespace {

struct MonthText {
  int month;
  std::u32string_view word;  // in small letters
};

// The months' words in small letters: English names and abbreviations, then Russian names in
// the nominative and the genitive and their usual abbreviations (written out beside them).
constexpr MonthText kMonthTexts[] = {
    {1, U"january"}, {1, U"jan"},
    {2, U"february"}, {2, U"feb"},
    {3, U"march"}, {3, U"mar"},
    {4, U"april"}, {4, U"apr"},
    {5, U"may"},
    {6, U"june"}, {6, U"jun"},
    {7, U"july"}, {7, U"jul"},
    {8, U"august"}, {8, U"aug"},
    {9, U"september"}, {9, U"sep"}, {9, U"sept"},
    {10, U"october"}, {10, U"oct"},
    {11, U"november"}, {11, U"nov"},
    {12, U"december"}, {12, U"dec"},
    // январь, января, янв
    {1, U"\u044F\u043D\u0432\u0430\u0440\u044C"}, {1, U"\u044F\u043D\u0432\u0430\u0440\u044F"},
    {1, U"\u044F\u043D\u0432"},
    // февраль, февраля, фев, февр
    {2, U"\u0444\u0435\u0432\u0440\u0430\u043B\u044C"},
    {2, U"\u0444\u0435\u0432\u0440\u0430\u043B\u044F"}, {2, U"\u0444\u0435\u0432"},
    {2, U"\u0444\u0435\u0432\u0440"},
    // март, марта, мар
    {3, U"\u043C\u0430\u0440\u0442"}, {3, U"\u043C\u0430\u0440\u0442\u0430"},
    {3, U"\u043C\u0430\u0440"},
    // апрель, апреля, апр
    {4, U"\u0430\u043F\u0440\u0435\u043B\u044C"}, {4, U"\u0430\u043F\u0440\u0435\u043B\u044F"},
    {4, U"\u0430\u043F\u0440"},
    // май, мая
    {5, U"\u043C\u0430\u0439"}, {5, U"\u043C\u0430\u044F"},
    // июнь, июня, июн
    {6, U"\u0438\u044E\u043D\u044C"}, {6, U"\u0438\u044E\u043D\u044F"}, {6, U"\u0438\u044E\u043D"},
    // июль, июля, июл
    {7, U"\u0438\u044E\u043B\u044C"}, {7, U"\u0438\u044E\u043B\u044F"}, {7, U"\u0438\u044E\u043B"},
    // август, августа, авг
    {8, U"\u0430\u0432\u0433\u0443\u0441\u0442"},
    {8, U"\u0430\u0432\u0433\u0443\u0441\u0442\u0430"}, {8, U"\u0430\u0432\u0433"},
    // сентябрь, сентября, сен, сент
    {9, U"\u0441\u0435\u043D\u0442\u044F\u0431\u0440\u044C"},
    {9, U"\u0441\u0435\u043D\u0442\u044F\u0431\u0440\u044F"}, {9, U"\u0441\u0435\u043D"},
    {9, U"\u0441\u0435\u043D\u0442"},
    // октябрь, октября, окт
    {10, U"\u043E\u043A\u0442\u044F\u0431\u0440\u044C"},
    {10, U"\u043E\u043A\u0442\u044F\u0431\u0440\u044F"}, {10, U"\u043E\u043A\u0442"},
    // ноябрь, ноября, ноя, нояб
    {11, U"\u043D\u043E\u044F\u0431\u0440\u044C"}, {11, U"\u043D\u043E\u044F\u0431\u0440\u044F"},
    {11, U"\u043D\u043E\u044F"}, {11, U"\u043D\u043E\u044F\u0431"},
    // декабрь, декабря, дек
    {12, U"\u0434\u0435\u043A\u0430\u0431\u0440\u044C"},
    {12, U"\u0434\u0435\u043A\u0430\u0431\u0440\u044F"}, {12, U"\u0434\u0435\u043A"},
};

// The small letters of both alphabets lie this far above their capitals.
constexpr char32_t kLatinSmallFirst = U'a';
constexpr char32_t kLatinSmallLast = U'z';
constexpr char32_t kCyrillicSmallFirst = 0x0430;
constexpr char32_t kCyrillicSmallLast = 0x044F;
constexpr char32_t kSmallAboveCapital = 0x20;

// Two-digit years below this are in the 2000s, the others in the 1900s.
constexpr int kShortYearPivot = 69;
constexpr int kCenturyBelowPivot = 2000;
constexpr int kCenturyFromPivot = 1900;

char32_t CapitalOf(char32_t c) {
  const bool small = (c >= kLatinSmallFirst && c <= kLatinSmallLast) ||
                     (c >= kCyrillicSmallFirst && c <= kCyrillicSmallLast);
  return small ? c - kSmallAboveCapital : c;
}

// The OEM byte that writes c, or nothing when the code page lacks it.
std::optional<char> OemByteOf(const platform::CodePageTables& pages, char32_t c) {
  for (size_t b = 0; b < std::size(pages.OemUnicode); ++b) {
    if (pages.OemUnicode[b] == c) return static_cast<char>(b);
  }
  return std::nullopt;
}

bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

constexpr char kBlank = ' ';

}  // namespace

std::optional<TDatePattern> TDatePattern::Parse(std::string_view pattern) {
  struct Token {
    std::string_view text;
    Part part;
    uint8_t minDigits;
    uint8_t maxDigits;
  };
  // Longest first, so that "YYYY" is never read as "YY" twice, nor "MON" as "M".
  static constexpr Token kTokens[] = {
      {"YYYY", Part::Year, 4, 4},     {"YY", Part::ShortYear, 2, 2}, {"MON", Part::MonthName, 0, 0},
      {"MM", Part::Month, 2, 2},      {"M", Part::Month, 1, 2},      {"DD", Part::Day, 2, 2},
      {"D", Part::Day, 1, 2},
  };
  TDatePattern result;
  int days = 0;
  int months = 0;
  int years = 0;
  size_t at = 0;
  while (at < pattern.size()) {
    const char c = pattern[at];
    if (c == kBlank) {
      // A run of blanks is one element: it matches a run of any length.
      if (result.elements_.empty() || result.elements_.back().part != Part::Blanks)
        result.elements_.push_back({Part::Blanks, 0, 0, kBlank});
      ++at;
      continue;
    }
    const std::string_view rest = pattern.substr(at);
    const Token* token = std::find_if(std::begin(kTokens), std::end(kTokens),
                                      [rest](const Token& t) { return rest.starts_with(t.text); });
    if (token != std::end(kTokens)) {
      result.elements_.push_back({token->part, token->minDigits, token->maxDigits, '\0'});
      days += token->part == Part::Day;
      months += token->part == Part::Month || token->part == Part::MonthName;
      years += token->part == Part::Year || token->part == Part::ShortYear;
      at += token->text.size();
      continue;
    }
    // A letter or digit that is no part would be read as itself, which is never what was meant.
    if (IsAsciiLetter(c) || IsDigit(c)) return std::nullopt;
    result.elements_.push_back({Part::Literal, 0, 0, c});
    ++at;
  }
  if (days != 1 || months != 1 || years != 1) return std::nullopt;

  const bool named = std::any_of(result.elements_.begin(), result.elements_.end(),
                                 [](const Element& e) { return e.part == Part::MonthName; });
  if (named) {
    const platform::CodePageTables& pages = platform::CodePages();
    for (const MonthText& text : kMonthTexts) {
      MonthWord word{text.month, {}, {}};
      bool written = true;
      for (const char32_t small : text.word) {
        const std::optional<char> capitalByte = OemByteOf(pages, CapitalOf(small));
        const std::optional<char> smallByte = OemByteOf(pages, small);
        if (!capitalByte || !smallByte) {
          written = false;
          break;
        }
        word.capitals += *capitalByte;
        word.smalls += *smallByte;
      }
      if (written) result.months_.push_back(std::move(word));
    }
    // The longest word wins: "June" is not "Jun" followed by an "e" that matches nothing.
    std::stable_sort(result.months_.begin(), result.months_.end(),
                     [](const MonthWord& a, const MonthWord& b) {
                       return a.capitals.size() > b.capitals.size();
                     });
  }
  return result;
}

std::pair<int, size_t> TDatePattern::MonthAt(std::string_view text) const {
  for (const MonthWord& word : months_) {
    const size_t length = word.capitals.size();
    if (length > text.size()) continue;
    size_t i = 0;
    while (i < length && (text[i] == word.capitals[i] || text[i] == word.smalls[i])) ++i;
    if (i == length) return {word.month, length};
  }
  return {0, 0};
}

TDateReading TDatePattern::Read(std::string_view text) const {
  constexpr TDateReading kNoMatch{TDateOutcome::BadFormat, {}};
  int year = 0;
  int month = 0;
  int day = 0;
  const size_t size = text.size();
  size_t at = 0;
  for (const Element& element : elements_) {
    switch (element.part) {
      case Part::Literal:
        if (at == size || text[at] != element.literal) return kNoMatch;
        ++at;
        break;
      case Part::Blanks:
        if (at == size || text[at] != kBlank) return kNoMatch;
        while (at < size && text[at] == kBlank) ++at;
        break;
      case Part::MonthName: {
        const auto [named, length] = MonthAt(text.substr(at));
        if (named == 0) return kNoMatch;
        month = named;
        at += length;
        break;
      }
      case Part::Day:
      case Part::Month:
      case Part::Year:
      case Part::ShortYear: {
        int value = 0;
        size_t digits = 0;
        for (; digits < element.maxDigits && at < size && IsDigit(text[at]); ++digits, ++at)
          value = value * 10 + (text[at] - '0');
        if (digits < element.minDigits) return kNoMatch;
        if (element.part == Part::Day) {
          day = value;
        } else if (element.part == Part::Month) {
          month = value;
        } else if (element.part == Part::Year) {
          year = value;
        } else {
          year = value + (value < kShortYearPivot ? kCenturyBelowPivot : kCenturyFromPivot);
        }
        break;
      }
    }
  }
  if (at != size) return kNoMatch;
  if (!IsValidDate(year, month, day)) return {TDateOutcome::BadDate, {}};
  return {TDateOutcome::Date, platform::Date{year, month, day}};
}

}  // namespace velkorin
