// Equality of column names without regard to letter case, the same on every host.
#pragma once

#include <string_view>

namespace velkorin {

// Whole-text equality without regard to letter case: the bytes compared one by one after the
// locale's upper-casing (platform::CodePages().Upper).
bool NamesEqualIgnoreCase(std::string_view a, std::string_view b);

}  // namespace velkorin
