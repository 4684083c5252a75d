// WildMatch on any text and pattern, with and without folding.
// Input: one options byte (bit 0: fold), one byte giving the text's length (cut to what is
// there), the text, then the pattern.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/FuzzSupport.h"
#include "tables/CodePageText.h"
#include "tables/MyStrings.h"

using namespace velkorin;
using fuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const bool fold = data[0] & 1u;
  const size_t rest = size - 2;
  const size_t textLength = data[1] < rest ? data[1] : rest;
  const std::string_view text(reinterpret_cast<const char*>(data) + 2, textLength);
  const std::string_view pattern(text.data() + textLength, rest - textLength);

  const bool result = WildMatch(text, pattern, fold);

  // A pattern without wildcards matches exactly the equal text (equal after folding).
  if (pattern.find_first_of("*?") == std::string_view::npos) {
    const bool equal = fold ? LocaleUpper(text) == LocaleUpper(pattern) : text == pattern;
    Check(result == equal, "a pattern without wildcards compares the texts");
  }

  Check(WildMatch(text, text, fold), "a text matches itself");
  Check(WildMatch(text, "*", fold) && WildMatch(text, "***", fold), "\"*\" matches every text");
  Check(WildMatch(text, std::string(text.size(), '?'), fold), "one \"?\" per character matches");
  Check(!WildMatch(text, std::string(text.size() + 1, '?'), fold),
        "one \"?\" more than characters does not match");

  // "*" followed by an end of the text matches, unless the text holds a "*" of its own, which
  // the pattern's "*" would take literally.
  const std::string folded = fold ? LocaleUpper(text) : std::string(text);
  if (folded.find('*') == std::string::npos) {
    for (size_t cut : {size_t{0}, text.size() / 2, text.size()}) {
      const std::string tail = "*" + std::string(text.substr(cut));
      Check(WildMatch(text, tail, fold), "\"*\" and an end of the text match", tail);
      Check(WildMatch(text, std::string(text.substr(0, cut)) + "*", fold),
            "a start of the text and \"*\" match");
    }
  }
  return 0;
}
