#include "io/TextInput.h"

#include <algorithm>
#include <cstring>

namespace velkorin {
namespace {
constexpr size_t kBlockSize = 1 << 20;  // large reads: the record loop is bound by the disk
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
  // Left unset: a short file touches only the memory its bytes fill.
  buffer_ = std::make_unique_for_overwrite<char[]>(kBlockSize);
  size_ = kBlockSize;
  begin_ = end_ = 0;
  atEnd_ = false;
}

void TextInput::Close() {
  if (!file_) return;
  auto file = std::move(file_);
  file->Close();
}

// Reads the next block behind what is left in the buffer. Returns false at the end of input.
bool TextInput::Fill() {
  if (atEnd_) return false;
  if (begin_ > 0) {
    std::memmove(buffer_.get(), buffer_.get() + begin_, end_ - begin_);
    end_ -= begin_;
    begin_ = 0;
  }
  if (end_ == size_) {
    auto larger = std::make_unique_for_overwrite<char[]>(size_ * 2);
    std::memcpy(larger.get(), buffer_.get(), end_);
    buffer_ = std::move(larger);
    size_ *= 2;
  }
  size_t n = file_->Read(buffer_.get() + end_, size_ - end_);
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

std::string_view TextInput::ReadLine() {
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
