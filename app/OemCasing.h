// The casing a Convert cell asks for (UPCASE, LOWCASE or both), done on text already in the
// OEM code page: each byte goes to the ANSI code page, is cased there and comes back.
#pragma once

namespace velkorin {

class OemCasing {
 public:
  // Built from the current code-page pair; throws as platform::CodePages() does.
  OemCasing();
  // The OEM-to-OEM table for the casing asked for, or nullptr when neither is asked for.
  const unsigned char* Table(bool upper, bool lower) const;

 private:
  unsigned char upper_[256];
  unsigned char lower_[256];
  unsigned char upperThenLower_[256];
};

}  // namespace velkorin
