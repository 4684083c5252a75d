// SplitDelimited on any text, delimiter and flags.
// Input: one options byte, then the delimiter (0 to 3 bytes, as the options say), then the text.
// Options: bits 0-1 delimiter length, bit 2 trim, bit 3 apostrophe, bit 4 clear, bits 5-7 the
// minimum count plus one (-1 to 6).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "tables/DelimitedCutter.h"
#include "tables/MyStrings.h"
#include "tables/TaggedList.h"

using namespace velkorin;
using fuzz::Check;

namespace {

constexpr char kEarlier[] = "earlier entry";

std::string Join(const TTaggedList& list, int from, int to, std::string_view delim) {
  std::string out;
  for (int i = from; i < to; ++i) {
    if (i > from) out.append(delim);
    out.append(list.Text(i));
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t options = data[0];
  const size_t delimLength = options & 3u;
  if (size < 1 + delimLength) return 0;
  const std::string_view delim(reinterpret_cast<const char*>(data) + 1, delimLength);
  const std::string_view text(reinterpret_cast<const char*>(data) + 1 + delimLength,
                              size - 1 - delimLength);
  const bool trim = options & 4u;
  const bool apostrophe = options & 8u;
  const bool clear = options & 16u;
  const int minCount = (options >> 5) - 1;

  // The list holds an entry before the call, which only a clearing call removes.
  TTaggedList list;
  list.Add(kEarlier, 7);
  std::vector<bool> quoted;
  const int count = SplitDelimited(text, delim, list, minCount, clear, trim, apostrophe, &quoted);
  const int before = clear ? 0 : 1;
  if (text.empty() || delim.empty()) {
    // Nothing is cut, the list is not filled up, and the answer is 0 whatever it holds.
    Check(count == 0 && list.Count() == before && quoted.empty(), "an empty text or delimiter");
    return 0;
  }
  Check(count == list.Count(), "the result is the list's count");
  Check(static_cast<int>(quoted.size()) == count - before, "one quoted flag per added piece");
  if (!clear) Check(list.Text(0) == kEarlier && list.Tag(0) == 7, "the earlier entry stays");
  for (int i = before; i < count; ++i) {
    const std::string& piece = list.Text(i);
    Check(list.Tag(i) == 0, "pieces carry tag 0");
    Check(piece.size() <= text.size(), "a piece is never longer than the text");
    if (apostrophe) Check(piece.find('\'') == std::string::npos, "apostrophes became quotes");
  }
  // Without a minimum count the same pieces come back, only not filled up with empty ones.
  TTaggedList natural;
  const int naturalCount = SplitDelimited(text, delim, natural, -1, true, trim, apostrophe);
  Check(count == std::max(before + naturalCount, minCount), "the minimum count adds what is short");
  for (int i = 0; i < count - before; ++i) {
    if (i < naturalCount) {
      Check(list.Text(before + i) == natural.Text(i), "the same pieces with a minimum count");
    } else {
      Check(list.Text(before + i).empty(), "filled up with empty pieces");
    }
  }
  Check(naturalCount >= 1, "a text that is not empty gives a piece");

  // Without quotes, trimming and apostrophes, the pieces are the text cut at its delimiters:
  // joined again they give it back, less a delimiter at its very end.
  if (!trim && !apostrophe && text.find('"') == std::string_view::npos) {
    const std::string joined = Join(natural, 0, naturalCount, delim);
    Check(joined == text || joined + std::string(delim) == text, "the pieces rebuild the text",
          joined);
  }
  return 0;
}
