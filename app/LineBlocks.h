// Input lines in blocks: read by one thread with the text input's own line splitting, then read
// again (by any thread) as a line source with the text input's Eof/ReadLine/Mark/Rewind.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "io/TextInput.h"

namespace velkorin {

// A run of consecutive input lines, as the text input gave them.
struct LineBlock {
  std::string bytes;           // the lines one after the other, without line ends
  std::vector<size_t> ends;    // where each line ends in bytes
  int64_t firstLine = 0;       // the lines read after the header before this block's first
  bool final = false;          // the input ends with this block

  size_t LineCount() const { return ends.size(); }
  int64_t EndLine() const { return firstLine + static_cast<int64_t>(ends.size()); }
  std::string_view Line(size_t i) const {
    const size_t begin = i == 0 ? 0 : ends[i - 1];
    return std::string_view(bytes).substr(begin, ends[i] - begin);
  }
};

// How large a block grows before it is handed on.
struct BlockLimits {
  size_t lines;     // at most this many lines
  size_t bytes;     // no line is added once the block holds this many bytes
  uint32_t waitMs;  // no line is added once the block took this long to read
};

// Reads the next lines of input into block (emptied first, its storage kept), numbered from
// firstLine; at least one line. The block is final only when the input was seen to end; false
// when it was cut short by the time it took (an input that keeps the reader waiting).
// Precondition: !input.Eof().
bool ReadBlock(TextInput& input, const BlockLimits& limits, int64_t firstLine, LineBlock& block);

// The lines of consecutive blocks as a line source for the record reader. When the blocks run
// out, more() is asked for the next one (nullptr: the input ends there); without more(), the
// chain ends with its last block, and when that is not the input's last, Eof() notes that the
// reader asked beyond it (Starved()).
class LineChain {
 public:
  // Starts at line `line` of the first block. Precondition: blocks are consecutive, the blocks
  // (and what more() gives) stay unchanged and in place while the chain reads them.
  void Reset(std::vector<const LineBlock*> blocks, size_t line,
             std::function<const LineBlock*()> more = {});

  bool Eof() {
    if (lineAt_ < blocks_[blockAt_]->LineCount()) [[likely]] return false;
    return NextBlock();
  }
  std::string_view ReadLine() { return blocks_[blockAt_]->Line(lineAt_++); }
  void Mark() {
    markBlock_ = blockAt_;
    markLine_ = lineAt_;
  }
  void Rewind() {
    blockAt_ = markBlock_;
    lineAt_ = markLine_;
  }
  void Unmark() {}

  // The lines read after the header before the next line this chain gives.
  int64_t NextLine() const { return blocks_[blockAt_]->firstLine + static_cast<int64_t>(lineAt_); }
  // Whether the chain has given every line of the block it reads.
  bool AtBlockEnd() const { return lineAt_ == blocks_[blockAt_]->LineCount(); }
  // Whether Eof() answered true at the end of a block that is not the input's last.
  bool Starved() const { return starved_; }
  void ClearStarved() { starved_ = false; }

 private:
  // Eof() at the end of a block: on to the next one, when there is one.
  bool NextBlock();

  std::vector<const LineBlock*> blocks_;
  std::function<const LineBlock*()> more_;
  size_t blockAt_ = 0;
  size_t lineAt_ = 0;
  size_t markBlock_ = 0;
  size_t markLine_ = 0;
  bool starved_ = false;
};

}  // namespace velkorin
