// The one name comparison of every host, so that a name the field layout accepts is always the
// name of a column: byte by byte through the locale's upper-casing, and nothing else. The
// system's own comparison would also take a name with an ignorable character (a soft hyphen)
// or a ligature for another.
#include "tables/NameComparison.h"

#include "platform/Platform.h"

namespace velkorin {

bool NamesEqualIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  const unsigned char* upper = platform::CodePages().Upper;
  for (size_t i = 0; i < a.size(); ++i) {
    if (upper[static_cast<unsigned char>(a[i])] != upper[static_cast<unsigned char>(b[i])])
      return false;
  }
  return true;
}

}  // namespace velkorin
