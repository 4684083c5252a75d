// The name comparison every host's platform layer must agree on: letter case ignored, the
// Cyrillic letters of ANSI 1251 included, and nothing else: a name the field layout accepts
// must be the name of a column, whose lookup compares bytes.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "platform/Platform.h"
#include "tables/NameComparison.h"

namespace velkorin::test {

struct NameComparisonCase {
  std::string a, b;
  bool equal;
};

// Checks the common cases and the host's own ones, each both ways round.
inline void ExpectNameComparisons(std::initializer_list<NameComparisonCase> hostCases) {
  const NameComparisonCase common[] = {
      {"", "", true},
      {"Name", "nAME", true},
      {"\xC8\xEC\xFF", "\xE8\xCC\xDF", true},  // Имя / иМЯ
      {"\xB8\xE6", "\xA8\xC6", true},          // ёж / ЁЖ
      {"Name", "Names", false},
      {"", "a", false},
      {"abc", "abd", false},
      {"Na\xADme", "Name", false},  // a soft hyphen is a character like any other
      {"Ma\xDF", "MASS", false},    // so is the sharp s of the Western code pages (1251: Я)
  };
  auto check = [](const NameComparisonCase& c) {
    EXPECT_EQ(NamesEqualIgnoreCase(c.a, c.b), c.equal) << c.a << " / " << c.b;
    EXPECT_EQ(NamesEqualIgnoreCase(c.b, c.a), c.equal) << c.b << " / " << c.a;
  };
  for (const NameComparisonCase& c : common) check(c);
  for (const NameComparisonCase& c : hostCases) check(c);
}

}  // namespace velkorin::test
