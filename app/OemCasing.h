// The casing a Convert cell asks for (UPCASE, LOWCASE or both), done on text already in the
// OEM code page through its characters: a character without a case, or whose cased form the
// OEM page lacks, stays as it is.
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
