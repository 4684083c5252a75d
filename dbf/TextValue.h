// Values of C fields: the text as it stands, cut at the field's width, the rest filled. Inline:
// the record assembly writes text on almost every value of every line.
#pragma once

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstring>
#include <string_view>

#include "dbf/ValuePlacement.h"
#include "tables/MyStrings.h"

namespace velkorin {

// How many of the text's bytes a field of width bytes keeps: its first ones, up to the width.
inline size_t KeptTextLength(std::string_view value, int width) {
  return std::min(value.size(), static_cast<size_t>(width));
}

// Writes the kept bytes of the text into the width bytes at out and fills the rest.
inline void PutText(char* out, int width, std::string_view value, TEmptyFill fill) {
  const size_t length = KeptTextLength(value, width);
  if (length > 0) std::memcpy(out, value.data(), length);
  std::memset(out + length, FillByte(fill), static_cast<size_t>(width) - length);
}

// Writes only the kept bytes of the text. Precondition: the field holds the fill already (a
// record made from the empty record, no other value of the field written yet).
inline void PutTextOverFill(char* out, int width, std::string_view value,
                            [[maybe_unused]] TEmptyFill fill) {
  assert(std::all_of(out, out + width, [fill](char c) { return c == FillByte(fill); }));
  CopyShort(out, value.data(), KeptTextLength(value, width));
}

}  // namespace velkorin
