// Text line input: a file read line by line, as bytes.
// A line ends at LF (a CR right before it belongs to the line end); a CR anywhere else is
// dropped; Ctrl-Z ends the input; a last line without a line end counts; an empty file has no
// lines. An input whose first MiB (and the byte after it) holds a CR and no LF ends its lines at
// CR instead (and drops any later LF). The empty name is standard input.
#pragma once

#include <cstdint>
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
  // Remembers where the next line begins, so that Rewind can read again from there; what follows
  // stays buffered until Rewind or Unmark. Precondition: open.
  void Mark();
  // Reads again from the position Mark remembered, and forgets it. Precondition: marked.
  void Rewind();
  // Forgets the position Mark remembered. Does nothing when none is.
  void Unmark() { marked_ = false; }
  // Closes the file; raises EInOutError when closing fails. Does nothing when not open.
  void Close();
  // How many times the file was read so far: a line given while this stays the same kept
  // nobody waiting.
  uint64_t Reads() const { return reads_; }

 private:
  bool Fill();
  void DecideLineEnd();
  std::string_view ReadCrLine();

  std::unique_ptr<platform::InputFile> file_;
  platform::LargeBuffer buffer_;  // size_ bytes, set only as far as they were read
  size_t size_ = 0;
  size_t begin_ = 0;
  size_t end_ = 0;
  size_t mark_ = 0;       // where Rewind goes back to, when marked_
  bool marked_ = false;
  bool atEnd_ = false;  // the file is read to its end (or to Ctrl-Z)
  uint64_t reads_ = 0;
  bool decided_ = false;  // the line end is known
  bool crLines_ = false;  // lines end at CR
  std::string long_;    // a line that does not fit the buffer, or one whose CRs were dropped
};

}  // namespace velkorin
