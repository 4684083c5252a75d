// Console output: one message per line on standard output.
// On a terminal each line goes out at once; redirected output is buffered and written when the
// buffer is full and at the end. A line is made of texts whose origin tells their encoding: the
// OEM code page (values from the files), the ANSI code page (names from the structure, the
// program's messages) or the system's own (file names, arguments). When the locale asks for
// UTF-8 (platform::ConsoleWantsUtf8) the code-page texts are converted to it and system texts go
// out as they are; otherwise every text goes out in the OEM code page.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace velkorin {

enum class TextOrigin { Oem, Ansi, System };

// One piece of a console line with its origin; a plain text is OEM.
struct ConsoleText {
  ConsoleText(std::string_view text, TextOrigin origin = TextOrigin::Oem)  // NOLINT: implicit
      : text(text), origin(origin) {}
  ConsoleText(const char* text) : text(text) {}  // NOLINT: implicit
  ConsoleText(const std::string& text) : text(text) {}  // NOLINT: implicit
  std::string_view text;
  TextOrigin origin = TextOrigin::Oem;
};
inline ConsoleText AnsiText(std::string_view text) { return {text, TextOrigin::Ansi}; }
inline ConsoleText SystemText(std::string_view text) { return {text, TextOrigin::System}; }

class Console {
 public:
  Console();
  ~Console();  // flushes; a failure at that point is lost, so callers flush themselves first
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  // Writes one line of OEM text with the host's line end; raises EInOutError when the write
  // fails.
  void WriteLine(std::string_view oemText);
  // Writes one line made of the texts given, each in the encoding its origin asks for.
  void WriteLine(std::initializer_list<ConsoleText> texts);
  // The bytes such a line has on this console, without the line end.
  std::string Render(std::initializer_list<ConsoleText> texts) const;
  // Writes a line Render made, as it is.
  void WriteRenderedLine(std::string_view line);
  // Writes out what is buffered; raises EInOutError when the write fails.
  void Flush();

 private:
  void AppendText(const ConsoleText& text, std::string& out) const;
  void EndLine();

  std::string buffer_;
  bool lineAtOnce_;
  bool utf8_;
};

}  // namespace velkorin
