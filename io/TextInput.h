// Text line input: a file read line by line, as bytes.
// A line ends at LF (a CR right before it belongs to the line end); a CR anywhere else is
// dropped; Ctrl-Z ends the input; a last line without a line end counts; an empty file has no
// lines. The empty name is standard input.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/Platform.h"

namespace velkorin {

class TextInput {
 public:
  TextInput() = default;
  ~TextInput();
  TextInput(const TextInput&) = delete;
  TextInput& operator=(const TextInput&) = delete;

  // Opens the file from its start; raises EInOutError on failure. Precondition: not open.
  void Open(const std::string& name);
  bool IsOpen() const { return file_ != nullptr; }
  // True when no further line can be read. Precondition: open.
  bool Eof();
  // The next line without its line end; valid until the next call. Precondition: !Eof().
  std::string_view ReadLine();
  // Reads ahead until limit bytes wait unread or the input ends, and shows them (up to limit)
  // without consuming them; valid until the next call. Precondition: open.
  std::string_view Lookahead(size_t limit);
  // Consumes count bytes of what Lookahead showed. Precondition: count <= what it showed.
  void Skip(size_t count);
  // Closes the file; raises EInOutError when closing fails. Does nothing when not open.
  void Close();

 private:
  bool Fill();

  std::unique_ptr<platform::InputFile> file_;
  std::unique_ptr<char[]> buffer_;  // size_ bytes, set only as far as they were read
  size_t size_ = 0;
  size_t begin_ = 0;
  size_t end_ = 0;
  bool atEnd_ = false;  // the file is read to its end (or to Ctrl-Z)
  std::string long_;    // a line that does not fit the buffer, or one whose CRs were dropped
};

}  // namespace velkorin
