// The encodings an input file may come in (the ANSI or the OEM code page, or UTF-8), how a file
// tells which it is, and the conversion of its lines into the code pages the program works in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace velkorin {

class TextInput;

enum class TextEncoding { Ansi, Oem, Utf8 };

inline constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
// How much of an input CSV is looked at to tell UTF-8 from a code page.
inline constexpr size_t kEncodingSampleSize = 1 << 20;
inline constexpr char kReplacementChar = '?';

// Whether sample is valid UTF-8 holding at least one multi-byte sequence. When complete is
// false the sample is the start of a longer text, so a sequence cut at its end still counts.
bool LooksLikeUtf8(std::string_view sample, bool complete);

// Tells the encoding of an input that was just opened: a UTF-8 mark (consumed here), or a
// sample of up to sampleSize bytes that LooksLikeUtf8, means UTF-8; anything else the fallback.
TextEncoding DetectEncoding(TextInput& input, size_t sampleSize, TextEncoding fallback);
// Consumes a UTF-8 mark at the start of an input that was just opened, if there is one.
void SkipUtf8Mark(TextInput& input);

// Converts UTF-8 text into one of the configured single-byte code pages. A character the page
// lacks becomes "?", and so does every byte that is not part of valid UTF-8; a zero character
// ends the text, as in the code-page conversions.
class Utf8Decoder {
 public:
  enum class Target { Ansi, Oem };
  // The decoder of the configured code pages (built on first use, rebuilt when they change).
  static const Utf8Decoder& For(Target target);

  // Replaces out with text converted; returns how many bytes were not valid UTF-8.
  size_t DecodeInto(std::string_view text, std::string& out) const;
  // The same, adding to lacking the characters written as "?" because the page lacks them.
  size_t DecodeInto(std::string_view text, std::string& out, size_t& lacking) const;
  // The same conversion with each character the page lacks written as marker instead of "?",
  // or as its StandInKind when it has a stand-in: byte for byte where the conversion's lacks lie.
  void MarkLacksInto(std::string_view text, std::string& out, char marker) const;

 private:
  explicit Utf8Decoder(const char32_t (&pageUnicode)[256]);
  // DecodeInto by the general path alone: one sequence at a time, each looked up by its code
  // point (the fast paths' ASCII blocks and table of two-byte pairs give the same bytes).
  size_t DecodeBySequence(std::string_view text, std::string& out, size_t& lacking,
                          char lackByte) const;
  // The byte for the character u from a sequence of two or more bytes (or an ASCII one of a
  // page that does not keep ASCII); lackByte, counted in lacking, when the page lacks it (its
  // StandInKind instead, when it has one and lackByte is not "?").
  unsigned char ByteFor(char32_t u, size_t& lacking, char lackByte) const;

  // The byte for the character u written at to (or, for a combining mark after a letter the
  // page has composed with it, that letter written over the byte before, when to is past start);
  // returns the position after it.
  char* Put(char32_t u, char* to, const char* start, size_t& lacking, char lackByte) const;

  // A base letter's byte and a combining mark (from U+0300) that the page has as one letter.
  struct Composition {
    unsigned char base, mark, letter;
  };
  std::vector<Composition> compositions_;
  static constexpr size_t kPlaneSize = 0x10000;  // the pages' characters all lie in this plane
  unsigned char fromBmp_[kPlaneSize];
  // The byte for each well-formed two-byte sequence, indexed by its two bytes (the first in the
  // low bits); 0 for any other pair, since no such sequence stands for U+0000, and for a
  // character the page lacks, which the general path writes and counts.
  static constexpr size_t kPairs = 0x10000;
  unsigned char fromPair_[kPairs];
  bool asciiKept_;  // every ASCII character is its own byte in the page (not so in 864)
};

// The conversions of one input file's lines, by its encoding.
class LineConverter {
 public:
  // Precondition: the configured code pages stay as they are while the converter is used.
  explicit LineConverter(TextEncoding encoding);
  // The line in the OEM code page, into out; returns how many bytes were not valid UTF-8.
  size_t ToOem(std::string_view line, std::string& out) const;
  // The same, setting lacking to the characters written as "?" because the OEM page lacks them.
  size_t ToOem(std::string_view line, std::string& out, size_t& lacking) const;
  // The line as ToOem writes it, but each lacking character as marker (or as its StandInKind
  // when it has a stand-in): asked only for a line with lacks, so that the bytes that differ
  // tell where they are and which have stand-ins. Precondition: marker is no StandInKind.
  void MarkLacks(std::string_view line, std::string& out, char marker) const;
  // The line in the ANSI code page, into out (header names, looked up in the structure).
  void ToAnsi(std::string_view line, std::string& out) const;

 private:
  TextEncoding encoding_;
  const Utf8Decoder* toOem_ = nullptr;
  const Utf8Decoder* toAnsi_ = nullptr;
};

}  // namespace velkorin
