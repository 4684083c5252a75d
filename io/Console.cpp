#include "io/Console.h"

#include "io/Errors.h"
#include "platform/Platform.h"

namespace velkorin {
namespace {
constexpr size_t kBufferSize = 64 * 1024;
constexpr char kUnknownChar = '?';

void AppendUtf8(char32_t c, std::string& out) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

// The code pages, or nullptr when they cannot be had (an unusable setting is being reported):
// the texts then go out as they are.
const platform::CodePageTables* PagesIfAny() {
  try {
    return &platform::CodePages();
  } catch (const Exception&) {
    return nullptr;
  }
}

}  // namespace

Console::Console()
    : lineAtOnce_(platform::StdoutIsConsole()), utf8_(platform::ConsoleWantsUtf8()) {
  buffer_.reserve(kBufferSize);
}

Console::~Console() {
  try {
    Flush();
  } catch (...) {
  }
}

void Console::AppendText(const ConsoleText& text, std::string& out) const {
  const bool asItIs = utf8_ ? text.origin == TextOrigin::System : text.origin == TextOrigin::Oem;
  const platform::CodePageTables* pages = asItIs ? nullptr : PagesIfAny();
  if (!pages) {
    out.append(text.text);
    return;
  }
  if (!utf8_) {
    // To the OEM code page, as far as the first zero byte: the rule of AnsiToOem.
    for (char c : text.text) {
      if (c == '\0') break;
      out.push_back(static_cast<char>(pages->AnsiToOem[static_cast<unsigned char>(c)]));
    }
    return;
  }
  const char32_t* unicode = text.origin == TextOrigin::Oem ? pages->OemUnicode : pages->AnsiUnicode;
  for (char c : text.text) {
    const char32_t u = unicode[static_cast<unsigned char>(c)];
    if (u == platform::kNoCodePoint) {
      out.push_back(kUnknownChar);
    } else {
      AppendUtf8(u, out);
    }
  }
}

std::string Console::Render(std::initializer_list<ConsoleText> texts) const {
  std::string line;
  for (const ConsoleText& text : texts) AppendText(text, line);
  return line;
}

void Console::WriteLine(std::string_view oemText) {
  AppendText(ConsoleText(oemText), buffer_);
  EndLine();
}

void Console::WriteLine(std::initializer_list<ConsoleText> texts) {
  for (const ConsoleText& text : texts) AppendText(text, buffer_);
  EndLine();
}

void Console::WriteRenderedLine(std::string_view line) {
  buffer_.append(line);
  EndLine();
}

void Console::EndLine() {
  buffer_.append(platform::ConsoleLineEnd());
  if (lineAtOnce_ || buffer_.size() >= kBufferSize) Flush();
}

void Console::Flush() {
  if (buffer_.empty()) return;
  // Emptied also when the write fails, so the same bytes are not tried again on the way out.
  struct Emptier {
    std::string& buffer;
    ~Emptier() { buffer.clear(); }
  } emptier{buffer_};
  platform::WriteStdout(buffer_.data(), buffer_.size());
}

}  // namespace velkorin
