// Text in the two configured single-byte code pages: translation between the ANSI and the OEM
// page, and the locale casing in the ANSI page, one byte in, one byte out.
#pragma once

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
// The same in place: the text is cut at its first zero character and translated.
void AnsiToOemInPlace(std::string& text);
void OemToAnsiInPlace(std::string& text);

}  // namespace velkorin
