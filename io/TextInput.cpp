#include "io/TextInput.h"

#include <algorithm>
#include <cstring>

#include "io/LineEndScan.h"
#include "io/FastPaths.h"

namespace velkorin {
namespace {
// What a read asks for. The threaded record loop reads under a lock that the other workers may
// be waiting for, and they wait out what is left of the read: shorter reads made two workers
// faster, and one thread no slower, than reads of 1 and 2 MiB.
constexpr size_t kReadSize = 256 * 1024;
// How much of the input's start shows how its lines end: the first MiB.
constexpr size_t kLineEndSample = 1 << 20;
// Room for the encoding's sample (the first MiB, with the byte after it) behind unread bytes,
// without growing: one large page.
constexpr size_t kBufferSize = 2 << 20;
constexpr char kLineFeed = '\n';
constexpr char kCarriageReturn = '\r';
constexpr char kEndOfText = 26;  // Ctrl-Z
}  // namespace

TextInput::~TextInput() {
  try {
    Close();
  } catch (...) {
  }
}

void TextInput::Open(const std::string& name) {
  file_ = std::make_unique<platform::InputFile>(name);
  buffer_ = platform::AllocateLargeBuffer(kBufferSize);
  size_ = kBufferSize;
  begin_ = end_ = 0;
  atEnd_ = false;
  marked_ = false;
  decided_ = false;
  crLines_ = false;
}

void TextInput::Close() {
  if (!file_) return;
  auto file = std::move(file_);
  file->Close();
}

// Reads the next block behind what is left in the buffer. Returns false at the end of input.
bool TextInput::Fill() {
  if (atEnd_) return false;
  // A marked position keeps its lines in the buffer.
  const size_t keep = marked_ ? std::min(mark_, begin_) : begin_;
  if (keep > 0) {
    std::memmove(buffer_.get(), buffer_.get() + keep, end_ - keep);
    end_ -= keep;
    begin_ -= keep;
    if (marked_) mark_ -= keep;
  }
  if (end_ == size_) {
    auto larger = platform::AllocateLargeBuffer(size_ * 2);
    std::memcpy(larger.get(), buffer_.get(), end_);
    buffer_ = std::move(larger);
    size_ *= 2;
  }
  // Until the line end is decided, a read asks for the whole sample that shows it: DecideLineEnd
  // looks at what the reads so far gave.
  const size_t wanted = decided_ ? kReadSize : kLineEndSample;
  size_t n = file_->Read(buffer_.get() + end_, std::min(size_ - end_, wanted));
  ++reads_;
  if (n == 0) {
    atEnd_ = true;
    return false;
  }
  // Nothing after Ctrl-Z is read.
  if (const void* eot = std::memchr(buffer_.get() + end_, kEndOfText, n)) {
    n = static_cast<size_t>(static_cast<const char*>(eot) - (buffer_.get() + end_));
    atEnd_ = true;
  }
  end_ += n;
  return true;
}

bool TextInput::Eof() {
  while (begin_ == end_) {
    if (!Fill()) return true;
  }
  return false;
}

std::string_view TextInput::Lookahead(size_t limit) {
  while (end_ - begin_ < limit && Fill()) {
  }
  return std::string_view(buffer_.get() + begin_, std::min(end_ - begin_, limit));
}

void TextInput::Skip(size_t count) { begin_ += std::min(count, end_ - begin_); }

void TextInput::Mark() {
  mark_ = begin_;
  marked_ = true;
}

void TextInput::Rewind() {
  begin_ = mark_;
  marked_ = false;
}

// Looks at the first MiB (what is buffered already, more only while it holds a CR and no LF,
// which today's line reading would wait for too): a CR and no LF make CR the line end.
void TextInput::DecideLineEnd() {
  decided_ = true;
  for (;;) {
    // The byte after the first MiB too: a CR at its end may begin a CR LF.
    const std::string_view seen(buffer_.get() + begin_,
                                std::min(end_ - begin_, kLineEndSample + 1));
    if (seen.find(kLineFeed) != std::string_view::npos) return;
    const bool hasCr = seen.find(kCarriageReturn) != std::string_view::npos;
    if (!hasCr) return;  // the LF reading waits for its line end as it always has
    if (seen.size() > kLineEndSample || !Fill()) {
      crLines_ = true;
      return;
    }
  }
}

// A line of a CR-ended input: it ends at CR; an LF is dropped from the text.
std::string_view TextInput::ReadCrLine() {
  size_t scanned = begin_;
  const char* lineEnd = nullptr;
  for (;;) {
    lineEnd = static_cast<const char*>(
        std::memchr(buffer_.get() + scanned, kCarriageReturn, end_ - scanned));
    if (lineEnd) break;
    size_t offset = end_ - begin_;
    if (!Fill()) break;
    scanned = begin_ + offset;
  }
  const char* start = buffer_.get() + begin_;
  size_t length = lineEnd ? static_cast<size_t>(lineEnd - start) : end_ - begin_;
  begin_ += length + (lineEnd ? 1 : 0);
  std::string_view line(start, length);
  if (!std::memchr(start, kLineFeed, length)) return line;
  long_.clear();
  for (char c : line) {
    if (c != kLineFeed) long_.push_back(c);
  }
  return long_;
}

std::string_view TextInput::ReadLine() {
  if (!decided_) [[unlikely]]
    DecideLineEnd();
  if (crLines_) return ReadCrLine();
  if (FastPathsOn()) {
    // The usual line: its first CR or LF begins its line end, an LF or a CR LF.
    const char* start = buffer_.get() + begin_;
    const size_t rest = end_ - begin_;
    const size_t at = FindCrOrLf(start, rest);
    if (at < rest && start[at] == kLineFeed) {
      begin_ += at + 1;
      return std::string_view(start, at);
    }
    if (at + 1 < rest && start[at + 1] == kLineFeed) {
      begin_ += at + 2;
      return std::string_view(start, at);
    }
  }
  size_t scanned = begin_;
  const char* lineFeed = nullptr;
  for (;;) {
    lineFeed = static_cast<const char*>(
        std::memchr(buffer_.get() + scanned, kLineFeed, end_ - scanned));
    if (lineFeed) break;
    size_t offset = end_ - begin_;
    if (!Fill()) break;  // the last line has no line end
    scanned = begin_ + offset;
  }
  const char* start = buffer_.get() + begin_;
  size_t length = lineFeed ? static_cast<size_t>(lineFeed - start) : end_ - begin_;
  begin_ += length + (lineFeed ? 1 : 0);

  // A CR right before the LF belongs to the line end; any other CR is dropped from the text.
  if (length > 0 && start[length - 1] == kCarriageReturn) --length;
  std::string_view line(start, length);
  if (!std::memchr(start, kCarriageReturn, length)) return line;
  long_.clear();
  for (char c : line) {
    if (c != kCarriageReturn) long_.push_back(c);
  }
  return long_;
}

}  // namespace velkorin
