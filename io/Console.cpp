#include "io/Console.h"

#include "platform/Platform.h"

namespace velkorin {
namespace {
constexpr size_t kBufferSize = 64 * 1024;
}

Console::Console() : lineAtOnce_(platform::StdoutIsConsole()) { buffer_.reserve(kBufferSize); }

Console::~Console() {
  try {
    Flush();
  } catch (...) {
  }
}

void Console::WriteLine(std::string_view text) {
  buffer_.append(text).append(platform::ConsoleLineEnd());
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
