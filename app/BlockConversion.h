// A worker's conversion of one block of lines: each step of the record reader over the block,
// the records' bytes and what the record loop would print and count for them, kept until the
// block's turn to be committed comes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>
#include <vector>

#include "app/LineBlocks.h"
#include "app/RecordReader.h"
#include "dbf/MemoValue.h"
#include "dbf/RecordEncoder.h"

namespace velkorin {

// A worker leaves the rest of its block to the writer's thread once the block's memo texts
// reach this: what memos in flight hold stays bounded, whatever defaults repeat.
inline constexpr size_t kMaxBlockMemoBytes = 512 * 1024;

// What one block came to. Its storage is kept from block to block.
struct BlockResult {
  // A value kept with its text in texts.
  struct Kept {
    int32_t tag;
    TValueProblem problem;  // not for a value with a lack
    uint32_t at;
    uint32_t size;
  };
  // One call of the reader's Next(); each list's entries for it end where the step says.
  struct Step {
    int64_t lineCount;   // the reader's LineCount() after it
    int64_t recordLine;  // and its RecordLine()
    RecordOutcome outcome;
    uint32_t warningsEnd;
    uint32_t notesEnd;
    uint32_t unwarnedEnd;
    uint32_t lackingEnd;
    uint32_t lineEnd;  // a skipped line's text ends here in texts
    uint32_t memosEnd;  // in memoEnds
    bool failed;        // its record could not be encoded: the failure is the block's
  };

  std::vector<Step> steps;
  // Each Record step's bytes, in order: the first recordBytes of records, which keeps its length
  // from block to block, so that its bytes are not set again before each record is encoded.
  std::string records;
  size_t recordBytes = 0;
  std::vector<std::string> warnings;
  std::vector<Kept> notes;
  std::vector<Kept> unwarned;
  std::vector<Kept> lacking;
  std::string texts;
  // The memo texts of the records, in record order and in the order each record's encoding
  // appended them; each ends where memoEnds says. A record's M fields hold stand-ins (TKeptMemos).
  std::string memoTexts;
  std::vector<size_t> memoEnds;
  // The block's line (index) where a record begins that needs lines past the block, or where
  // the worker stopped once the memo texts reached kMaxBlockMemoBytes: the steps cover the
  // lines before it. npos when the block's lines are all covered.
  size_t unfinished = npos;
  // What the last step's record (Step::failed) or the step after the last one raised, or
  // nothing.
  std::exception_ptr failure;

  static constexpr size_t npos = static_cast<size_t>(-1);

  void Clear();
  // The memos of step, the one after previous (nullptr for the first step).
  TKeptMemos MemosOf(const Step* previous, const Step& step) const;
};

// Keeps the memo texts of a block's records in its result while a worker encodes them: the
// stand-in it answers is the text's index among its record's.
class MemoKeeper final : public TMemoSink {
 public:
  // The record about to be encoded keeps its memos in result from now on.
  void StartRecord(BlockResult& result);
  uint32_t Append(std::string_view text) override;
  // Forgets the memos of the record being encoded (its encoding failed).
  void DropRecord();

 private:
  BlockResult* result_ = nullptr;
  size_t first_ = 0;  // the record's first memo in result_->memoEnds
};

// Converts blocks on the thread that calls it, with its own reader and its own copy of the
// writer's encoder.
class BlockConverter {
 public:
  // Construct on the thread that built the plan: the reader's conversion tables are looked up
  // here. Precondition: plan outlives the converter; encoder's field list stays unchanged.
  BlockConverter(const InputFormat& format, const RecordPlan& plan, const TRecordEncoder& encoder);

  // Converts block into result (cleared first), assuming a record begins at its first line.
  void Convert(const LineBlock& block, BlockResult& result);

 private:
  // The reader's step just made, into result; false when its record failed (result.failure).
  bool Keep(RecordOutcome outcome, BlockResult& result);

  LineChain lines_;
  RecordReader reader_;
  TRecordEncoder encoder_;
  MemoKeeper memos_;
  std::vector<TValueNote> notes_;
  std::vector<TValueNote> unwarned_;
};

}  // namespace velkorin
