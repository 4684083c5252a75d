// Text in the two configured single-byte code pages: translation between the ANSI and the OEM
// page, and the locale casing in the ANSI page, one byte in, one byte out.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace velkorin {

// Locale casing in the ANSI code page.
std::string LocaleUpper(std::string_view text);
std::string LocaleLower(std::string_view text);
void LocaleUpperInPlace(std::string& text);
void LocaleLowerInPlace(std::string& text);

// Translation between the ANSI and the OEM code page; a zero character ends the text.
std::string AnsiToOem(std::string_view text);
std::string OemToAnsi(std::string_view text);
// The same into out (reusing its storage; out may be text itself).
void AnsiToOemInto(std::string_view text, std::string& out);
void OemToAnsiInto(std::string_view text, std::string& out);
// AnsiToOemInto that returns how many bytes became "?" because the OEM page lacks them.
// Precondition: out is not text's storage (the count compares the two).
size_t AnsiToOemCountingLacks(std::string_view text, std::string& out);
// AnsiToOemInto with each byte the OEM page lacks written as marker instead of "?", or as its
// StandInKind when its character has a stand-in. Precondition: marker is no StandInKind.
void AnsiToOemMarkingLacks(std::string_view text, std::string& out, char marker);
// The same in place: the text is cut at its first zero character and translated.
void AnsiToOemInPlace(std::string& text);
void OemToAnsiInPlace(std::string& text);

}  // namespace velkorin
