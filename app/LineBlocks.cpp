#include "app/LineBlocks.h"

#include <cassert>
#include <utility>

#include "platform/Platform.h"

namespace velkorin {
namespace {

// What the last line of a block may add beyond the bytes limit without a new allocation.
constexpr size_t kLineRoom = 4096;

}  // namespace

bool ReadBlock(TextInput& input, const BlockLimits& limits, int64_t firstLine, LineBlock& block) {
  block.bytes.clear();
  block.ends.clear();
  // Room for the usual block at once: grown by doubling, the storage would hold twice as much.
  block.bytes.reserve(limits.bytes + kLineRoom);
  block.ends.reserve(limits.lines);
  block.firstLine = firstLine;
  block.final = false;
  const uint32_t start = platform::GetTickCount();
  uint64_t reads = input.Reads();
  for (;;) {
    block.bytes.append(input.ReadLine());
    block.ends.push_back(block.bytes.size());
    // Whether the input ends is asked only while the block takes more lines: the question
    // waits for the input. Only a read of the file can have waited: the clock is read after one.
    if (input.Reads() != reads) {
      reads = input.Reads();
      if (platform::GetTickCount() - start >= limits.waitMs) return false;
    }
    if (block.ends.size() >= limits.lines || block.bytes.size() >= limits.bytes) return true;
    if (input.Eof()) {
      block.final = true;
      return true;
    }
  }
}

void LineChain::Reset(std::vector<const LineBlock*> blocks, size_t line,
                      std::function<const LineBlock*()> more) {
  assert(!blocks.empty() && line <= blocks.front()->LineCount());
  blocks_ = std::move(blocks);
  more_ = std::move(more);
  blockAt_ = 0;
  lineAt_ = line;
  markBlock_ = 0;
  markLine_ = line;
  starved_ = false;
}

bool LineChain::NextBlock() {
  while (lineAt_ == blocks_[blockAt_]->LineCount()) {
    if (blockAt_ + 1 == blocks_.size()) {
      const LineBlock* next = more_ && !blocks_.back()->final ? more_() : nullptr;
      if (next == nullptr) {
        starved_ = starved_ || !blocks_.back()->final;
        return true;
      }
      assert(next->firstLine == blocks_.back()->EndLine());
      blocks_.push_back(next);
    }
    ++blockAt_;
    lineAt_ = 0;
  }
  return false;
}

}  // namespace velkorin
