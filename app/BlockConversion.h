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
#include "dbf/RecordEncoder.h"

namespace velkorin {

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
    bool failed;       // its record could not be encoded: the failure is the block's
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
  // The block's line (index) where a record begins that needs lines past the block: the steps
  // cover the lines before it. npos when the block's lines are all covered.
  size_t unfinished = npos;
  // What the last step's record (Step::failed) or the step after the last one raised, or
  // nothing.
  std::exception_ptr failure;

  static constexpr size_t npos = static_cast<size_t>(-1);

  void Clear();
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
  std::vector<TValueNote> notes_;
  std::vector<TValueNote> unwarned_;
};

}  // namespace velkorin
