#include "app/OemCasing.h"

#include "platform/Platform.h"

namespace velkorin {

OemCasing::OemCasing() {
  const platform::CodePageTables& cp = platform::CodePages();
  for (int b = 0; b < 256; ++b) {
    upper_[b] = cp.OemUpper[b];
    lower_[b] = cp.OemLower[b];
  }
  // A second pass: a capital may lie above its small letter, so lower_ must be complete first.
  for (int b = 0; b < 256; ++b) upperThenLower_[b] = lower_[upper_[b]];
}

const unsigned char* OemCasing::Table(bool upper, bool lower) const {
  return upper && lower ? upperThenLower_ : upper ? upper_ : lower ? lower_ : nullptr;
}

}  // namespace velkorin
