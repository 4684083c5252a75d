// Plain stand-ins for the typographic characters a single-byte code page often lacks (quotes,
// dashes, spaces, the ellipsis), written instead of "?" for a character the page lacks.
#pragma once

#include <string_view>

namespace velkorin {

// The kind of stand-in for the character u, from 1 to kStandInKinds, or 0 when it has none.
// The kinds are bytes below the blank, so a marked copy of a line can hold them.
char StandInKind(char32_t u);
// The text a kind from StandInKind stands for (one to three ASCII bytes).
std::string_view StandInText(char kind);
// Whether the byte c of a marked copy of a line is a stand-in kind.
inline bool IsStandInKind(char c) { return c >= 1 && c <= 5; }

}  // namespace velkorin
