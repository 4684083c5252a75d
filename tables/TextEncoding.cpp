#include "tables/TextEncoding.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <bit>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "io/TextInput.h"
#include "platform/Platform.h"
#include "tables/CodePageText.h"
#include "io/FastPaths.h"
#include "tables/MyStrings.h"
#include "tables/StandIns.h"
#include "tables/Words.h"

namespace velkorin {
namespace {

constexpr unsigned char kContinuationMask = 0xC0;
constexpr unsigned char kContinuationBits = 0x80;

// The first bytes of two-byte sequences (C0 and C1 would only make overlong forms).
constexpr unsigned char kFirstTwoByteLead = 0xC2;
constexpr unsigned char kLastTwoByteLead = 0xDF;

bool IsContinuation(unsigned char c) { return (c & kContinuationMask) == kContinuationBits; }

// Two bytes as one number, the first in the low bits.
uint32_t PairAt(const unsigned char* p) { return uint32_t{p[0]} | uint32_t{p[1]} << 8; }

// The length of the well-formed UTF-8 sequence at p (1 to 4), or 0 when it is not one. A
// sequence that is well formed as far as it goes but runs past avail sets truncated.
size_t SequenceAt(const unsigned char* p, size_t avail, bool& truncated) {
  truncated = false;
  const unsigned char lead = p[0];
  if (lead < 0x80) return 1;
  size_t length;
  unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
  if (lead >= kFirstTwoByteLead && lead <= kLastTwoByteLead) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;   // no overlong forms
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
  } else {
    return 0;
  }
  for (size_t i = 1; i < length; ++i) {
    if (i >= avail) {
      truncated = true;
      return 0;
    }
    const unsigned char c = p[i];
    if (i == 1 ? (c < low || c > high) : !IsContinuation(c)) return 0;
  }
  return length;
}

char32_t CodePointOf(const unsigned char* p, size_t length) {
  switch (length) {
    case 2: return (char32_t{p[0]} & 0x1F) << 6 | (p[1] & 0x3F);
    case 3: return (char32_t{p[0]} & 0x0F) << 12 | (char32_t{p[1]} & 0x3F) << 6 | (p[2] & 0x3F);
    default:
      return (char32_t{p[0]} & 0x07) << 18 | (char32_t{p[1]} & 0x3F) << 12 |
             (char32_t{p[2]} & 0x3F) << 6 | (p[3] & 0x3F);
  }
}

constexpr char32_t kFirstCombiningMark = 0x0300;
constexpr char32_t kLastCombiningMark = 0x036F;

// The canonical decompositions of the precomposed letters the usual single-byte pages hold: the
// letter, its base letter and its one combining mark.
struct Decomposition {
  char32_t letter, base, mark;
};
constexpr char32_t kGrave = 0x300, kAcute = 0x301, kCircumflex = 0x302, kTilde = 0x303,
                   kBreve = 0x306, kDiaeresis = 0x308, kRing = 0x30A, kCaron = 0x30C,
                   kCedilla = 0x327;
constexpr Decomposition kDecompositions[] = {
    {U'\u00C0', U'A', kGrave}, {U'\u00C1', U'A', kAcute}, {U'\u00C2', U'A', kCircumflex},
    {U'\u00C3', U'A', kTilde}, {U'\u00C4', U'A', kDiaeresis}, {U'\u00C5', U'A', kRing},
    {U'\u00C7', U'C', kCedilla}, {U'\u00C8', U'E', kGrave}, {U'\u00C9', U'E', kAcute},
    {U'\u00CA', U'E', kCircumflex}, {U'\u00CB', U'E', kDiaeresis}, {U'\u00CC', U'I', kGrave},
    {U'\u00CD', U'I', kAcute}, {U'\u00CE', U'I', kCircumflex}, {U'\u00CF', U'I', kDiaeresis},
    {U'\u00D1', U'N', kTilde}, {U'\u00D2', U'O', kGrave}, {U'\u00D3', U'O', kAcute},
    {U'\u00D4', U'O', kCircumflex}, {U'\u00D5', U'O', kTilde}, {U'\u00D6', U'O', kDiaeresis},
    {U'\u00D9', U'U', kGrave}, {U'\u00DA', U'U', kAcute}, {U'\u00DB', U'U', kCircumflex},
    {U'\u00DC', U'U', kDiaeresis}, {U'\u00DD', U'Y', kAcute}, {U'\u00E0', U'a', kGrave},
    {U'\u00E1', U'a', kAcute}, {U'\u00E2', U'a', kCircumflex}, {U'\u00E3', U'a', kTilde},
    {U'\u00E4', U'a', kDiaeresis}, {U'\u00E5', U'a', kRing}, {U'\u00E7', U'c', kCedilla},
    {U'\u00E8', U'e', kGrave}, {U'\u00E9', U'e', kAcute}, {U'\u00EA', U'e', kCircumflex},
    {U'\u00EB', U'e', kDiaeresis}, {U'\u00EC', U'i', kGrave}, {U'\u00ED', U'i', kAcute},
    {U'\u00EE', U'i', kCircumflex}, {U'\u00EF', U'i', kDiaeresis}, {U'\u00F1', U'n', kTilde},
    {U'\u00F2', U'o', kGrave}, {U'\u00F3', U'o', kAcute}, {U'\u00F4', U'o', kCircumflex},
    {U'\u00F5', U'o', kTilde}, {U'\u00F6', U'o', kDiaeresis}, {U'\u00F9', U'u', kGrave},
    {U'\u00FA', U'u', kAcute}, {U'\u00FB', U'u', kCircumflex}, {U'\u00FC', U'u', kDiaeresis},
    {U'\u00FD', U'y', kAcute}, {U'\u00FF', U'y', kDiaeresis}, {U'\u0160', U'S', kCaron},
    {U'\u0161', U's', kCaron}, {U'\u017D', U'Z', kCaron}, {U'\u017E', U'z', kCaron},
    {U'\u0401', U'\u0415', kDiaeresis}, {U'\u0419', U'\u0418', kBreve},
    {U'\u0439', U'\u0438', kBreve}, {U'\u0451', U'\u0435', kDiaeresis},
    {U'\u0407', U'\u0406', kDiaeresis}, {U'\u0457', U'\u0456', kDiaeresis},
    {U'\u040E', U'\u0423', kBreve}, {U'\u045E', U'\u0443', kBreve},
};

// One decoder per target, with the table it was built from, so that a change of the
// configured code pages is noticed.
struct CachedDecoder {
  char32_t source[256];
  std::unique_ptr<Utf8Decoder> decoder;
};

}  // namespace

bool LooksLikeUtf8(std::string_view sample, bool complete) {
  const auto* p = reinterpret_cast<const unsigned char*>(sample.data());
  const size_t n = sample.size();
  bool multiByte = false;
  const bool fast = FastPathsOn();
  for (size_t i = 0; i < n;) {
    // ASCII passes eight bytes at a time.
    if (fast && i + words::kWordBytes <= n && words::HighFlags(words::LoadWord(p + i)) == 0) {
      i += words::kWordBytes;
      continue;
    }
    if (p[i] < 0x80) {
      ++i;
      continue;
    }
    // Two-byte sequences (C2-DF and a continuation byte) are the common case.
    if (fast && p[i] >= kFirstTwoByteLead && p[i] <= kLastTwoByteLead && i + 1 < n &&
        IsContinuation(p[i + 1])) {
      multiByte = true;
      i += 2;
      continue;
    }
    bool truncated;
    const size_t length = SequenceAt(p + i, n - i, truncated);
    if (length == 0) return truncated && !complete && multiByte;
    multiByte = true;
    i += length;
  }
  return multiByte;
}

void SkipUtf8Mark(TextInput& input) {
  if (input.Lookahead(kUtf8Mark.size()) == kUtf8Mark) input.Skip(kUtf8Mark.size());
}

TextEncoding DetectEncoding(TextInput& input, size_t sampleSize, TextEncoding fallback) {
  if (input.Lookahead(kUtf8Mark.size()) == kUtf8Mark) {
    input.Skip(kUtf8Mark.size());
    return TextEncoding::Utf8;
  }
  // One byte more than the sample tells whether the input goes on after it: only then can a
  // sequence at the sample's end have been cut by the window.
  const size_t wanted = sampleSize == std::numeric_limits<size_t>::max() ? sampleSize : sampleSize + 1;
  const std::string_view seen = input.Lookahead(wanted);
  const bool whole = seen.size() <= sampleSize;
  return LooksLikeUtf8(seen.substr(0, sampleSize), whole) ? TextEncoding::Utf8 : fallback;
}

Utf8Decoder::Utf8Decoder(const char32_t (&pageUnicode)[256]) {
  std::memset(fromBmp_, kReplacementChar, sizeof fromBmp_);
  fromBmp_[0] = 0;
  for (int b = 255; b > 0; --b) {  // downwards: where two bytes share a character, the first wins
    const char32_t u = pageUnicode[b];
    if (u < kPlaneSize) fromBmp_[u] = static_cast<unsigned char>(b);
  }
  asciiKept_ = true;
  for (unsigned c = 1; c < 0x80; ++c) asciiKept_ = asciiKept_ && fromBmp_[c] == c;
  for (const Decomposition& d : kDecompositions) {
    const unsigned char letter = fromBmp_[d.letter], base = fromBmp_[d.base];
    if (letter != kReplacementChar && base != kReplacementChar)
      compositions_.push_back({base, static_cast<unsigned char>(d.mark - kFirstCombiningMark),
                               letter});
  }
  // Only the first bytes C2 to DF start a two-byte sequence: the rest of the table stays 0.
  std::memset(fromPair_, 0, sizeof fromPair_);
  for (uint32_t lead = kFirstTwoByteLead; lead <= kLastTwoByteLead; ++lead) {
    for (uint32_t next = 0; next < 0x100; ++next) {
      const unsigned char bytes[2] = {static_cast<unsigned char>(lead),
                                      static_cast<unsigned char>(next)};
      bool truncated;
      if (SequenceAt(bytes, sizeof bytes, truncated) == 2) {
        const char32_t u = CodePointOf(bytes, sizeof bytes);
        if (fromBmp_[u] != kReplacementChar) fromPair_[PairAt(bytes)] = fromBmp_[u];
      }
    }
  }
}

const Utf8Decoder& Utf8Decoder::For(Target target) {
  static CachedDecoder cache[2];
  const platform::CodePageTables& pages = platform::CodePages();
  const char32_t(&source)[256] = target == Target::Ansi ? pages.AnsiUnicode : pages.OemUnicode;
  CachedDecoder& cached = cache[target == Target::Ansi ? 0 : 1];
  if (!cached.decoder || std::memcmp(cached.source, source, sizeof source) != 0) {
    cached.decoder.reset(new Utf8Decoder(source));
    std::memcpy(cached.source, source, sizeof source);
  }
  return *cached.decoder;
}

unsigned char Utf8Decoder::ByteFor(char32_t u, size_t& lacking, char lackByte) const {
  const unsigned char byte = u < kPlaneSize ? fromBmp_[u] : kReplacementChar;
  if (byte != kReplacementChar || u == static_cast<char32_t>(kReplacementChar)) return byte;
  ++lacking;
  // Marking, a character with a stand-in is written as its kind (the plain conversion's "?").
  if (lackByte != kReplacementChar) {
    if (const char kind = StandInKind(u); kind != 0) return static_cast<unsigned char>(kind);
  }
  return static_cast<unsigned char>(lackByte);
}

char* Utf8Decoder::Put(char32_t u, char* to, const char* start, size_t& lacking,
                       char lackByte) const {
  // A combining mark the page lacks, after a base letter whose precomposed letter the page has,
  // makes it that letter.
  if (u >= kFirstCombiningMark && u <= kLastCombiningMark && to != start &&
      fromBmp_[u] == kReplacementChar) [[unlikely]] {
    const auto base = static_cast<unsigned char>(to[-1]);
    const auto mark = static_cast<unsigned char>(u - kFirstCombiningMark);
    for (const Composition& c : compositions_) {
      if (c.base == base && c.mark == mark) {
        to[-1] = static_cast<char>(c.letter);
        return to;
      }
    }
  }
  *to++ = static_cast<char>(ByteFor(u, lacking, lackByte));
  return to;
}

size_t Utf8Decoder::DecodeInto(std::string_view text, std::string& out) const {
  size_t lacking = 0;
  return DecodeInto(text, out, lacking);
}

void Utf8Decoder::MarkLacksInto(std::string_view text, std::string& out, char marker) const {
  size_t lacking = 0;
  DecodeBySequence(text, out, lacking, marker);
}

size_t Utf8Decoder::DecodeInto(std::string_view text, std::string& out, size_t& lacking) const {
  if (!FastPathsOn()) return DecodeBySequence(text, out, lacking, kReplacementChar);
  // The text ends at its first zero byte, found on the way: no byte of a sequence is 0.
  // Never longer than the UTF-8 it came from.
  char* to = RoomFor(out, text.size());
  const auto* in = reinterpret_cast<const unsigned char*>(text.data());
  const size_t n = text.size();
  size_t invalid = 0;
  const bool asciiKept = asciiKept_;  // in a local: the bytes written might alias the member
  size_t i = 0;
  while (i < n) {
    // Runs of ASCII are copied eight bytes at a time: a whole block, or the ASCII bytes before
    // the block's first byte from 0x80 up or first zero byte (the output never runs ahead of
    // the input, so the eight bytes fit).
    uint64_t block;
    // The two bytes at i as the block holds them (first in the low bits), with kHeld set; 0 when
    // they are to be read from the text. Taken from the block, the letter after an ASCII run
    // needs no new load that would wait for the run's length.
    constexpr uint32_t kHeld = 1u << 16;
    uint32_t held = 0;
#if defined(__SSE2__)
    // Sixteen ASCII bytes at a time where the processor has SSE2, while they last.
    constexpr size_t kWide = 16;
    if (asciiKept && i + kWide <= n) {
      const __m128i wide = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
      if (_mm_movemask_epi8(_mm_or_si128(wide, _mm_cmpeq_epi8(wide, _mm_setzero_si128()))) == 0) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to), wide);
        to += kWide;
        i += kWide;
        continue;
      }
    }
#endif
    if (asciiKept && i + sizeof block <= n) {
      block = words::LoadWord(in + i);
      std::memcpy(to, &block, sizeof block);
      // On a little-endian host the lowest flag of the cheaper zero test is exact, and any flag
      // above it lies past the stop.
      constexpr bool kLittle = std::endian::native == std::endian::little;
      const uint64_t zeros = kLittle ? words::FirstZeroFlags(block) : words::ZeroFlags(block);
      const uint64_t stops = words::HighFlags(block) | zeros;
      const int firstStop = kLittle ? std::countr_zero(stops) : std::countl_zero(stops);
      const size_t ascii = stops == 0 ? sizeof block : static_cast<size_t>(firstStop) / 8;
      to += ascii;
      i += ascii;
      if (ascii == sizeof block) continue;
      if (std::endian::native == std::endian::little && ascii + 1 < sizeof block)
        held = (static_cast<uint32_t>(block >> (8 * ascii)) & 0xFFFF) | kHeld;
    }
    const unsigned char lead = held != 0 ? static_cast<unsigned char>(held) : in[i];
    if (lead < 0x80) {
      if (lead == 0) break;
      *to++ = static_cast<char>(asciiKept ? lead : ByteFor(lead, lacking, kReplacementChar));
      ++i;
      continue;
    }
    // Two-byte sequences (Cyrillic, Greek, the Latin letters with accents) are the common case,
    // and come in words.
    unsigned char letter;
    if (i + 1 < n && (letter = fromPair_[held != 0 ? held & 0xFFFF : PairAt(in + i)]) != 0) {
      *to++ = static_cast<char>(letter);
      i += 2;
      for (;;) {
        // Four two-byte letters in eight bytes: first bytes 110xxxxx, second bytes 10xxxxxx.
        constexpr uint64_t kPairMask = 0xC0E0C0E0C0E0C0E0ULL;
        constexpr uint64_t kPairBits = 0x80C080C080C080C0ULL;
        if (std::endian::native == std::endian::little && i + sizeof block <= n) {
          block = words::LoadWord(in + i);
          if ((block & kPairMask) == kPairBits) {
            const uint32_t four = uint32_t{fromPair_[block & 0xFFFF]} |
                                  uint32_t{fromPair_[(block >> 16) & 0xFFFF]} << 8 |
                                  uint32_t{fromPair_[(block >> 32) & 0xFFFF]} << 16 |
                                  uint32_t{fromPair_[block >> 48]} << 24;
            if (((four - 0x01010101u) & ~four & 0x80808080u) == 0) {  // all four valid
              std::memcpy(to, &four, sizeof four);
              to += sizeof four;
              i += sizeof block;
              continue;
            }
          }
        }
        if (i + 1 >= n || (letter = fromPair_[PairAt(in + i)]) == 0) break;
        *to++ = static_cast<char>(letter);
        i += 2;
      }
      continue;
    }
    bool truncated;
    const size_t length = SequenceAt(in + i, n - i, truncated);
    if (length == 0) {
      *to++ = kReplacementChar;
      ++invalid;
      ++i;
      continue;
    }
    to = Put(CodePointOf(in + i, length), to, out.data(), lacking, kReplacementChar);
    i += length;
  }
  SetLength(out, static_cast<size_t>(to - out.data()));
  return invalid;
}

size_t Utf8Decoder::DecodeBySequence(std::string_view text, std::string& out, size_t& lacking,
                                     char lackByte) const {
  out.resize(text.size());
  const auto* in = reinterpret_cast<const unsigned char*>(text.data());
  const size_t n = text.size();
  char* to = out.data();
  size_t invalid = 0;
  for (size_t i = 0; i < n;) {
    if (in[i] == 0) break;
    bool truncated;
    const size_t length = SequenceAt(in + i, n - i, truncated);
    if (length == 0) {
      *to++ = kReplacementChar;
      ++invalid;
      ++i;
      continue;
    }
    const char32_t u = length == 1 ? char32_t{in[i]} : CodePointOf(in + i, length);
    to = Put(u, to, out.data(), lacking, lackByte);
    i += length;
  }
  out.resize(static_cast<size_t>(to - out.data()));
  return invalid;
}

LineConverter::LineConverter(TextEncoding encoding) : encoding_(encoding) {
  if (encoding == TextEncoding::Utf8) {
    toOem_ = &Utf8Decoder::For(Utf8Decoder::Target::Oem);
    toAnsi_ = &Utf8Decoder::For(Utf8Decoder::Target::Ansi);
  }
}

size_t LineConverter::ToOem(std::string_view line, std::string& out) const {
  size_t lacking = 0;
  return ToOem(line, out, lacking);
}

size_t LineConverter::ToOem(std::string_view line, std::string& out, size_t& lacking) const {
  lacking = 0;
  switch (encoding_) {
    case TextEncoding::Ansi: lacking = AnsiToOemCountingLacks(line, out); return 0;
    case TextEncoding::Oem: out.assign(line.substr(0, line.find('\0'))); return 0;
    case TextEncoding::Utf8: break;
  }
  return toOem_->DecodeInto(line, out, lacking);
}

void LineConverter::MarkLacks(std::string_view line, std::string& out, char marker) const {
  switch (encoding_) {
    case TextEncoding::Ansi: AnsiToOemMarkingLacks(line, out, marker); return;
    case TextEncoding::Oem: out.assign(line.substr(0, line.find('\0'))); return;
    case TextEncoding::Utf8: toOem_->MarkLacksInto(line, out, marker); return;
  }
}

void LineConverter::ToAnsi(std::string_view line, std::string& out) const {
  switch (encoding_) {
    case TextEncoding::Ansi: out.assign(line); return;
    case TextEncoding::Oem: OemToAnsiInto(line, out); return;
    case TextEncoding::Utf8: toAnsi_->DecodeInto(line, out); return;
  }
}

}  // namespace velkorin
