// Cutting a line of a delimited (CSV) text into its pieces: the one quote rule, the cutting in
// place with its sixteen-bytes-at-a-time fast path, the copying cut into a list, telling a
// file's format from its header line, and taking the quotes off a value.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tables/TaggedList.h"

namespace velkorin {

// A piece of a text cut in place: it points into the text.
struct TPiece {
  // What FinishPiece still has to do to the piece's bytes.
  enum Rewrite : uint8_t {
    kNothing = 0,
    kDoubledQuotes = 1,  // each doubled quote becomes one
    kApostrophes = 2,    // each apostrophe becomes a double quote
  };
  // Left unset: the cutting sets every piece it hands out, and growing a TPieceList for the
  // next line then costs nothing per piece. (A debug build marks it, to check that.)
  TPiece() {
#ifndef NDEBUG
    size = kUnset;
#endif
  }
  TPiece(char* text, size_t length, bool fromQuotes, uint8_t rewrite = kNothing)
      : data(text), size(length), quoted(fromQuotes), pending(rewrite) {}
  char* data;
  size_t size;
  bool quoted;      // taken from between double quotes
  uint8_t pending;  // the Rewrite flags not yet done
  std::string_view View() const {
    assert(size != kUnset);
    return {data, size};
  }

  static constexpr size_t kUnset = ~size_t{0};
};

// An allocator whose vectors leave the elements they grow by default-initialised (a TPiece:
// unset), not value-initialised: the list of pieces grows back to its capacity for every line,
// and that then costs nothing.
template <class T>
struct DefaultInitAllocator : std::allocator<T> {
  template <class U>
  struct rebind {
    using other = DefaultInitAllocator<U>;
  };
  DefaultInitAllocator() = default;
  template <class U>
  DefaultInitAllocator(const DefaultInitAllocator<U>&) noexcept {}
  template <class U>
  void construct(U* at) {
    ::new (static_cast<void*>(at)) U;
  }
  template <class U, class... Args>
  void construct(U* at, Args&&... args) {
    ::new (static_cast<void*>(at)) U(std::forward<Args>(args)...);
  }
};

// The pieces of a line, in order.
using TPieceList = std::vector<TPiece, DefaultInitAllocator<TPiece>>;

// How a line's cutting ended.
struct TCutEnd {
  // A quote that was never closed took the rest of the text, as it stands, into the last piece:
  // the pieces are not the line's values.
  bool unclosedQuote = false;
};

// The cutting of SplitDelimited, done inside text itself, so that the record loop copies nothing.
// The rewrites (doubled quotes, apostrophes) are left pending in the pieces: text keeps its
// bytes until FinishPiece does them, piece by piece (a line that makes no record can still be
// shown as it was read). pieces is refilled; the answer tells how the cutting ended.
TCutEnd CutDelimitedInPlace(std::string& text, std::string_view delim, bool trim, bool apostrophe,
                            TPieceList& pieces);

// Does the rewrites CutDelimitedInPlace left pending in piece (inside the text it points into).
void FinishPiece(TPiece& piece);

// CutDelimitedInPlace with every piece finished at once: the pieces hold their final text.
TCutEnd SplitDelimitedInPlace(std::string& text, std::string_view delim, bool trim,
                              bool apostrophe, TPieceList& pieces);

// Cuts text at delim into list (see the algorithm in the .cpp). A piece whose first character is
// a double quote is taken from between its quotes, a doubled quote inside standing for one.
// When quoted is given, it receives one flag per piece added: whether it was taken from quotes.
// Returns the list's count afterwards.
int SplitDelimited(std::string_view text, std::string_view delim, TTaggedList& list,
                   int minCount, bool clear, bool trim, bool apostrophe,
                   std::vector<bool>* quoted = nullptr);

// The format of a delimited file from its header line: the quote character is the
// line's first non-blank character when that is a double quote or an apostrophe, else 0; the
// delimiter is a comma if the line holds one, else a semicolon, else a TAB (TABs at the line's
// ends count: they may border empty names). False, with nothing set, when there is none.
bool DetectDelimitedFormat(std::string_view headerLine, char& delimiter, char& quoteChar);

// How a text that begins with the quote character loses its quotes.
enum class QuoteRule {
  // The first and the last character go; one character alone leaves the empty text (the names
  // of a structure description, whose last character is not looked at).
  StripEnds,
  // The first and the last character go when both are the quote character; else the text stays
  // as it is (values and header names).
  BothEnds,
  // As StripEnds from three characters up; two quote characters are the empty cell; one
  // character, or a quote followed by another character, stays as it is (table cells).
  StripEndsKeepShort,
};
// text without its enclosing quotes by rule; unchanged when quoteChar is 0 or text does not
// begin with it. The result lies inside text. (Inline: every value of the record loop passes.)
inline std::string_view Unquote(std::string_view text, char quoteChar, QuoteRule rule) {
  if (quoteChar == '\0' || text.empty() || text.front() != quoteChar) return text;
  if (rule == QuoteRule::BothEnds)
    return text.size() >= 2 && text.back() == quoteChar ? text.substr(1, text.size() - 2) : text;
  if (text.size() > 2) return text.substr(1, text.size() - 2);
  if (rule == QuoteRule::StripEnds) return text.substr(1, 0);
  if (text.size() == 2 && text.back() == quoteChar) return text.substr(1, 0);
  return text;
}

}  // namespace velkorin
