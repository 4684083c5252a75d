// Console output: one message per line on standard output, bytes as they are.
// On a terminal each line goes out at once; redirected output is buffered and written when the
// buffer is full and at the end.
#pragma once

#include <string>
#include <string_view>

namespace velkorin {

class Console {
 public:
  Console();
  ~Console();  // flushes; a failure at that point is lost, so callers flush themselves first
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  // Writes one line with the host's line end; raises EInOutError when the write fails.
  void WriteLine(std::string_view text);
  // Writes out what is buffered; raises EInOutError when the write fails.
  void Flush();

 private:
  std::string buffer_;
  bool lineAtOnce_;
};

}  // namespace velkorin
