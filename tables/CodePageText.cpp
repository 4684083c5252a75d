#include "tables/CodePageText.h"

#include <cassert>
#include <cstring>

#include "platform/Platform.h"
#include "tables/ByteShuffle.h"
#include "io/FastPaths.h"
#include "tables/MyStrings.h"
#include "tables/StandIns.h"
#include "tables/Words.h"

namespace velkorin {
namespace {

// Whether a table keeps the ASCII range as it is (code-page tables usually do).
bool KeepsAscii(const unsigned char* table) {
  for (int b = 0; b < 128; ++b) {
    if (table[b] != b) return false;
  }
  return true;
}

// KeepsAscii of the table last asked about, worked out again only for another table: a table
// never changes once built, and selecting another code-page pair hands out other tables. One per
// thread: the record loop converts on several.
class AsciiKeptCache {
 public:
  bool Of(const unsigned char* table) {
    if (table != table_) {
      kept_ = KeepsAscii(table);
      table_ = table;
    }
    return kept_;
  }

 private:
  const unsigned char* table_ = nullptr;
  bool kept_ = false;
};

constexpr unsigned char kLackByte = '?';  // what the tables give for a byte the other page lacks

// Whether the byte b became "?" because the target page lacks it.
bool Lacked(unsigned char b, unsigned char mapped) { return mapped == kLackByte && b != kLackByte; }

// How many of the n bytes src was translated into (at dst) became "?" because the target page
// lacks them. Lacks are rare: one search for "?" finds every candidate.
size_t CountLacks(const unsigned char* src, const unsigned char* dst, size_t n) {
  size_t lacking = 0;
  for (const void* hit = std::memchr(dst, kLackByte, n); hit != nullptr;) {
    const size_t i = static_cast<size_t>(static_cast<const unsigned char*>(hit) - dst);
    lacking += Lacked(src[i], dst[i]);
    hit = i + 1 < n ? std::memchr(dst + i + 1, kLackByte, n - i - 1) : nullptr;
  }
  return lacking;
}

// Translates text into out (which may be text itself) up to its first zero character; returns
// the number of characters translated, and adds to *lacked (when given; then out is not text)
// those that became "?" because the target page lacks them. Every input line passes here,
// sixteen bytes at a time where the processor can shuffle bytes, else eight.
size_t MapUntilZero(std::string_view text, char* out, const unsigned char* table, bool asciiKept,
                    size_t* lacked = nullptr) {
  const auto* src = reinterpret_cast<const unsigned char*>(text.data());
  auto* dst = reinterpret_cast<unsigned char*>(out);
  const size_t n = text.size();
  size_t i = 0;
  if (asciiKept && FastPathsOn() && CanShuffleMap()) {
    bool sawLackByte = false;
    i = ShuffleMap(src, dst, n, table, kLackByte, sawLackByte);
    if (lacked && sawLackByte) *lacked += CountLacks(src, dst, i);
  }
  // The rest a word or a byte at a time; the bytes looked up one by one are counted as they go
  // (a word of ASCII that the table keeps holds no lack).
  size_t lacks = 0;
  auto map = [&](unsigned char b) {
    const unsigned char mapped = table[b];
    if (lacked) lacks += Lacked(b, mapped);
    return mapped;
  };
  for (; i + words::kWordBytes <= n; i += words::kWordBytes) {
    const uint64_t word = words::LoadWord(src + i);
    if (words::FirstZeroFlags(word) != 0) break;  // a zero byte among these eight
    if (asciiKept && words::HighFlags(word) == 0) {  // eight ASCII bytes that the table keeps
      std::memcpy(dst + i, &word, sizeof word);
      continue;
    }
    unsigned char mapped[words::kWordBytes];
    for (size_t k = 0; k < words::kWordBytes; ++k) mapped[k] = map(src[i + k]);
    std::memcpy(dst + i, mapped, sizeof mapped);
  }
  for (; i < n && src[i] != 0; ++i) dst[i] = map(src[i]);
  if (lacked) *lacked += lacks;
  return i;
}

void MapInPlace(std::string& text, const unsigned char* table) {
  for (char& c : text) c = static_cast<char>(table[static_cast<unsigned char>(c)]);
}

}  // namespace

void LocaleUpperInPlace(std::string& text) { MapInPlace(text, platform::CodePages().Upper); }
void LocaleLowerInPlace(std::string& text) { MapInPlace(text, platform::CodePages().Lower); }

std::string LocaleUpper(std::string_view text) {
  std::string out(text);
  LocaleUpperInPlace(out);
  return out;
}

std::string LocaleLower(std::string_view text) {
  std::string out(text);
  LocaleLowerInPlace(out);
  return out;
}

void AnsiToOemInto(std::string_view text, std::string& out) {
  const unsigned char* table = platform::CodePages().AnsiToOem;
  thread_local AsciiKeptCache asciiKept;
  SetLength(out, MapUntilZero(text, RoomFor(out, text.size()), table, asciiKept.Of(table)));
}

void OemToAnsiInto(std::string_view text, std::string& out) {
  const unsigned char* table = platform::CodePages().OemToAnsi;
  thread_local AsciiKeptCache asciiKept;
  SetLength(out, MapUntilZero(text, RoomFor(out, text.size()), table, asciiKept.Of(table)));
}

size_t AnsiToOemCountingLacks(std::string_view text, std::string& out) {
  assert(text.data() != out.data() || text.empty());
  const unsigned char* table = platform::CodePages().AnsiToOem;
  thread_local AsciiKeptCache asciiKept;
  size_t lacking = 0;
  SetLength(out, MapUntilZero(text, RoomFor(out, text.size()), table, asciiKept.Of(table),
                              &lacking));
  return lacking;
}

void AnsiToOemMarkingLacks(std::string_view text, std::string& out, char marker) {
  const platform::CodePageTables& pages = platform::CodePages();
  const auto* src = reinterpret_cast<const unsigned char*>(text.data());
  out.clear();
  for (size_t i = 0; i < text.size() && src[i] != 0; ++i) {
    const unsigned char mapped = pages.AnsiToOem[src[i]];
    if (!Lacked(src[i], mapped)) {
      out.push_back(static_cast<char>(mapped));
    } else {
      const char kind = StandInKind(pages.AnsiUnicode[src[i]]);
      out.push_back(kind != 0 ? kind : marker);
    }
  }
}

void AnsiToOemInPlace(std::string& text) { AnsiToOemInto(text, text); }
void OemToAnsiInPlace(std::string& text) { OemToAnsiInto(text, text); }

std::string AnsiToOem(std::string_view text) {
  std::string out;
  AnsiToOemInto(text, out);
  return out;
}

std::string OemToAnsi(std::string_view text) {
  std::string out;
  OemToAnsiInto(text, out);
  return out;
}

}  // namespace velkorin
