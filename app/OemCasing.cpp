#include "app/OemCasing.h"

#include "platform/Platform.h"

namespace velkorin {

OemCasing::OemCasing() {
  const platform::CodePageTables& cp = platform::CodePages();
  for (int b = 0; b < 256; ++b) {
    const unsigned char ansi = cp.OemToAnsi[b];
    upper_[b] = cp.AnsiToOem[cp.Upper[ansi]];
    lower_[b] = cp.AnsiToOem[cp.Lower[ansi]];
  }
  // A second pass: a capital may lie above its small letter, so lower_ must be complete first.
  for (int b = 0; b < 256; ++b) upperThenLower_[b] = lower_[upper_[b]];
}

const unsigned char* OemCasing::Table(bool upper, bool lower) const {
  return upper && lower ? upperThenLower_ : upper ? upper_ : lower ? lower_ : nullptr;
}

}  // namespace velkorin
