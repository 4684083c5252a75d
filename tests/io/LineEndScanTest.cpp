#include "io/LineEndScan.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace velkorin {
namespace {

using Search = size_t (*)(const char*, size_t);

// Both ways, each where the processor has it, and the one FindCrOrLf takes.
std::vector<std::pair<const char*, Search>> Searches() {
  std::vector<std::pair<const char*, Search>> searches = {{"thirty-two", FindCrOrLf32}};
  if (CanFindCrOrLf64()) searches.emplace_back("sixty-four", FindCrOrLf64);
  searches.emplace_back("FindCrOrLf", FindCrOrLf);
  return searches;
}

// A CR, an LF or both at each place of texts up to three steps of sixty-four and a bit long,
// and none: each way finds the first, as a byte-by-byte look does. The text lies at the end of
// its allocation, so that a read past it shows under the sanitizers and memcheck.
TEST(LineEndScanTest, FindsTheFirstCrOrLfAtEveryPlace) {
  for (const auto& [name, search] : Searches()) {
    SCOPED_TRACE(name);
    for (size_t n = 0; n <= 200; ++n) {
      for (size_t at = 0; at <= n; ++at) {
        for (const std::string ends : {"\r", "\n", "\r\n", "\n\r"}) {
          std::string text(n, 'x');
          if (at < n) text.replace(at, std::min(ends.size(), n - at), ends, 0, n - at);
          const auto bytes = std::make_unique<char[]>(n == 0 ? 1 : n);
          std::copy(text.begin(), text.end(), bytes.get());
          ASSERT_EQ(search(bytes.get(), n), text.find_first_of("\r\n") == std::string::npos
                                                ? n
                                                : text.find_first_of("\r\n"))
              << "length " << n << ", at " << at;
          if (at == n) break;  // no line end: once is enough
        }
      }
    }
  }
}

}  // namespace
}  // namespace velkorin
