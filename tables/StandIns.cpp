/*
 * Turns a character into a one-byte kind, then that kind into ASCII text, because a marked line
 * has a single byte for the character while an ellipsis needs three.
 */
#include "tables/StandIns.h"

namespace velkorin {
namespace {

// IsStandInKind tests for 1 to 5 literally, so a new kind must widen it too.
constexpr char kApostrophe = 1, kQuote = 2, kDash = 3, kBlank = 4, kEllipsis = 5;

}  // namespace

char StandInKind(char32_t u) {
  switch (u) {
    case U'\u2018': case U'\u2019': case U'\u201A': case U'\u201B': case U'\u2032':
    case U'\u2039': case U'\u203A':
      return kApostrophe;
    case U'\u201C': case U'\u201D': case U'\u201E': case U'\u201F': case U'\u00AB':
    case U'\u00BB': case U'\u2033':
      return kQuote;
    case U'\u2010': case U'\u2011': case U'\u2012': case U'\u2013': case U'\u2014':
    case U'\u2015': case U'\u2212':
      return kDash;
    case U'\u00A0': case U'\u1680': case U'\u202F': case U'\u205F': case U'\u3000':
      return kBlank;
    case U'\u2026':
      return kEllipsis;
    default:
      // U+2003 falls within this range and gives 4; U+200B lies just past it and gives 0.
      return u >= U'\u2000' && u <= U'\u200A' ? kBlank : 0;
  }
}

std::string_view StandInText(char kind) {
  switch (kind) {
    case kApostrophe: return "'";
    case kQuote: return "\"";
    case kDash: return "-";
    case kBlank: return " ";
    case kEllipsis: return "...";
    // Kind 0 ends here too.
    default: return "?";
  }
}

}  // namespace velkorin
