#include "app/BlockConversion.h"

#include "tables/MyStrings.h"

namespace velkorin {
namespace {

// Keeps text in texts and answers where it lies.
BlockResult::Kept KeepText(std::string& texts, int32_t tag, TValueProblem problem,
                           std::string_view text) {
  const auto at = static_cast<uint32_t>(texts.size());
  texts.append(text);
  return {tag, problem, at, static_cast<uint32_t>(text.size())};
}

}  // namespace

void BlockResult::Clear() {
  steps.clear();
  recordBytes = 0;
  warnings.clear();
  notes.clear();
  unwarned.clear();
  lacking.clear();
  texts.clear();
  memoTexts.clear();
  memoEnds.clear();
  unfinished = npos;
  failure = nullptr;
}

TKeptMemos BlockResult::MemosOf(const Step* previous, const Step& step) const {
  const size_t from = previous != nullptr ? previous->memosEnd : 0;
  return {memoTexts, from > 0 ? memoEnds[from - 1] : 0,
          std::span<const size_t>(memoEnds).subspan(from, step.memosEnd - from)};
}

void MemoKeeper::StartRecord(BlockResult& result) {
  result_ = &result;
  first_ = result.memoEnds.size();
}

uint32_t MemoKeeper::Append(std::string_view text) {
  result_->memoTexts.append(text);
  result_->memoEnds.push_back(result_->memoTexts.size());
  return static_cast<uint32_t>(result_->memoEnds.size() - 1 - first_);
}

void MemoKeeper::DropRecord() {
  result_->memoTexts.resize(first_ > 0 ? result_->memoEnds[first_ - 1] : 0);
  result_->memoEnds.resize(first_);
}

BlockConverter::BlockConverter(const InputFormat& format, const RecordPlan& plan,
                               const TRecordEncoder& encoder)
    : reader_(lines_, format, plan), encoder_(encoder) {}

void BlockConverter::Convert(const LineBlock& block, BlockResult& result) {
  result.Clear();
  // Room for every line's step and record at once: grown by doubling, the storage would hold
  // twice as much.
  result.steps.reserve(block.LineCount());
  RoomFor(result.records, block.LineCount() * static_cast<size_t>(encoder_.RecordSize()));
  lines_.Reset({&block}, 0);
  reader_.RestartAt(block.firstLine);
  try {
    while (!reader_.AtEnd()) {
      const size_t at = static_cast<size_t>(lines_.NextLine() - block.firstLine);
      lines_.ClearStarved();
      const RecordOutcome outcome = reader_.Next();
      // The reader wanted the lines after the block: what it made of the line is not final.
      if (lines_.Starved()) [[unlikely]] {
        result.unfinished = at;
        return;
      }
      if (!Keep(outcome, result)) return;
      if (result.memoTexts.size() >= kMaxBlockMemoBytes && !lines_.AtBlockEnd()) [[unlikely]] {
        result.unfinished = static_cast<size_t>(lines_.NextLine() - block.firstLine);
        return;
      }
    }
  } catch (...) {
    result.failure = std::current_exception();
  }
}

bool BlockConverter::Keep(RecordOutcome outcome, BlockResult& result) {
  for (const std::string& warning : reader_.Warnings()) result.warnings.push_back(warning);
  if (outcome == RecordOutcome::Skipped) result.texts.append(reader_.Line());
  if (outcome == RecordOutcome::Record) {
    const size_t size = static_cast<size_t>(encoder_.RecordSize());
    const size_t at = result.recordBytes;
    RoomFor(result.records, at + size);
    // A failure here is the failure of this step: the line's warnings still come first.
    notes_.clear();
    unwarned_.clear();
    memos_.StartRecord(result);
    try {
      encoder_.Encode(result.records.data() + at, reader_.Values(), &memos_, notes_, unwarned_);
      result.recordBytes += size;
    } catch (...) {
      memos_.DropRecord();
      result.failure = std::current_exception();
      notes_.clear();
      unwarned_.clear();
    }
    for (const TValueNote& note : notes_)
      result.notes.push_back(KeepText(result.texts, note.tag, note.problem, note.value));
    for (const TValueNote& note : unwarned_)
      result.unwarned.push_back(KeepText(result.texts, note.tag, note.problem, note.value));
    for (const size_t slot : reader_.Lacking()) {
      const TRecordValue& value = reader_.Values()[slot];
      result.lacking.push_back(KeepText(result.texts, value.tag, {}, value.text));
    }
  }
  result.steps.push_back({reader_.LineCount(), reader_.RecordLine(), outcome,
                          static_cast<uint32_t>(result.warnings.size()),
                          static_cast<uint32_t>(result.notes.size()),
                          static_cast<uint32_t>(result.unwarned.size()),
                          static_cast<uint32_t>(result.lacking.size()),
                          static_cast<uint32_t>(result.texts.size()),
                          static_cast<uint32_t>(result.memoEnds.size()),
                          result.failure != nullptr});
  return result.failure == nullptr;
}

}  // namespace velkorin
