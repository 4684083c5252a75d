#include "app/ParallelRecords.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <span>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "app/BlockConversion.h"
#include "app/LineBlocks.h"
#include "app/RecordCommit.h"
#include "platform/Platform.h"

namespace velkorin {
namespace {

// Block sizes: a few thousand lines, about 256 KiB of input, about 256 KiB of records.
constexpr size_t kBlockLines = 4096;
constexpr size_t kBlockBytes = 256 * 1024;
constexpr size_t kBlockRecordBytes = 256 * 1024;
// A block in flight holds about 700 KiB (lines, records, steps; reserved, never doubled), and
// a memo table's about as much again at most in memo texts (kMaxBlockMemoBytes): this many
// keep the run's memory under 16 MiB, whatever the number of workers asked for.
constexpr size_t kMaxBlocksInFlight = 8;
// A block that took this long to read is handed on as it is: the input keeps the reading waiting.
constexpr uint32_t kBlockWaitMs = kProgressIntervalMs / 2;

// A block of lines and what its worker made of it.
struct Job {
  LineBlock lines;
  BlockResult result;
  bool done = false;  // the worker is through with it (under the pipeline's lock)
};

class Pipeline {
 public:
  Pipeline(RunState& s, const InputFormat& format, const RecordPlan& plan,
           const ParallelSettings& settings, LossReport& losses)
      : s_(s),
        losses_(losses),
        limits_{BlockLinesFor(settings.blockLines, s.dbf->RecordSize()), kBlockBytes,
                kBlockWaitMs},
        chain_(),
        reader_(chain_, format, plan) {
    const size_t workers = std::min<size_t>(settings.threads, kMaxBlocksInFlight);
    maxInFlight_ = std::min(2 * workers, kMaxBlocksInFlight);
    TRecordEncoder encoder = s.dbf->Encoder();
    encoder.SetFill(s.dbf->EmptyFill);
    // Built here, before any thread starts: the readers look up shared tables as they are made.
    for (size_t i = 0; i < workers; ++i)
      converters_.push_back(std::make_unique<BlockConverter>(format, plan, encoder));
  }

  ~Pipeline() {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    work_.notify_all();
    for (std::thread& thread : threads_) thread.join();
  }

  Pipeline(const Pipeline&) = delete;
  Pipeline& operator=(const Pipeline&) = delete;

  void Run() {
    if (s_.input.Eof()) return;
    Job* first = ReadJob();
    // A block or less: no worker would have anything to do beside this thread.
    if (!first->lines.final) {
      for (const auto& converter : converters_) {
        try {
          threads_.emplace_back([this, c = converter.get()] { Work(*c); });
        } catch (const std::system_error&) {
          break;  // the system gives no more threads: the ones it gave do the work
        }
      }
    }
    if (threads_.empty()) {
      ConvertAllHere();
      return;
    }
    Submit(first);
    // An input that kept the reading waiting has what came so far committed before the next
    // wait, so that the progress lines come while it waits, as the one-thread loop's do.
    bool drain = !timely_;
    for (;;) {
      while (!inFlight_.empty() && IsDone(inFlight_.front())) CommitOldest();
      if (!inputEnded_ && !drain && inFlight_.size() < maxInFlight_) {
        // Whether the input ends is a question that may wait for it, as much as the reading.
        const uint32_t asked = platform::GetTickCount();
        if (s_.input.Eof()) {
          inputEnded_ = true;
        } else {
          Submit(ReadJob());
          drain = !timely_ || platform::GetTickCount() - asked >= limits_.waitMs;
        }
        continue;
      }
      if (inFlight_.empty()) {
        if (inputEnded_) return;
        drain = false;
        continue;
      }
      WaitFor(inFlight_.front());
      CommitOldest();
    }
  }

 private:
  static size_t BlockLinesFor(size_t asked, int32_t recordSize) {
    if (asked != 0) return asked;
    const size_t byRecords = kBlockRecordBytes / static_cast<size_t>(std::max(recordSize, 1));
    return std::clamp<size_t>(byRecords, 1, kBlockLines);
  }

  // The next block of input, in flight from now on; timely_ tells whether it was read without
  // a wait. Precondition: !s_.input.Eof().
  Job* ReadJob() {
    Job* job;
    if (free_.empty()) {
      jobs_.push_back(std::make_unique<Job>());
      job = jobs_.back().get();
    } else {
      job = free_.back();
      free_.pop_back();
    }
    timely_ = ReadBlock(s_.input, limits_, nextLine_, job->lines);
    nextLine_ = job->lines.EndLine();
    inputEnded_ = job->lines.final;
    inFlight_.push_back(job);
    return job;
  }

  void Submit(Job* job) {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      job->done = false;
      queue_.push_back(job);
    }
    work_.notify_one();
  }

  bool IsDone(Job* job) {
    const std::lock_guard<std::mutex> lock(mutex_);
    return job->done;
  }

  // Commits the oldest block in flight (converting here from its unfinished record on).
  void CommitOldest() {
    const size_t unfinished = Commit(inFlight_.front()->result);
    if (unfinished != BlockResult::npos) {
      ConvertHere(unfinished);
    } else {
      Release();
    }
  }

  void WaitFor(Job* job) {
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [job] { return job->done; });
  }

  // The oldest block in flight is committed: its job is free again.
  void Release() {
    free_.push_back(inFlight_.front());
    inFlight_.pop_front();
  }

  void Work(BlockConverter& converter) {
    for (;;) {
      Job* job;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        work_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        if (stopping_) return;
        job = queue_.front();
        queue_.pop_front();
      }
      converter.Convert(job->lines, job->result);
      {
        const std::lock_guard<std::mutex> lock(mutex_);
        job->done = true;
      }
      done_.notify_all();
    }
  }

  // The steps of a block, as ConvertNextLine takes them; answers the block line where its
  // unfinished record begins, or npos. Raises what the block's conversion raised, in its place.
  size_t Commit(const BlockResult& result) {
    TMyDBF& dbf = *s_.dbf;
    const size_t recordSize = static_cast<size_t>(dbf.RecordSize());
    const char* record = result.records.data();
    const BlockResult::Step* previous = nullptr;
    auto begin = [&previous](uint32_t BlockResult::Step::*end) {
      return previous != nullptr ? previous->*end : 0u;
    };
    const auto steps = std::span(result.steps);
    for (size_t at = 0; at < steps.size(); ++at) {
      const BlockResult::Step& step = steps[at];
      if (ShowProgress(s_)) dbf.WriteHeader(true);
      s_.lineCounter = step.lineCount;
      // A run of records that printed and lost nothing reaches the writer in one piece.
      if (IsPlainRecord(step, previous)) {
        size_t end = at + 1;
        while (end < steps.size() && IsPlainRecord(steps[end], &steps[end - 1])) ++end;
        dbf.AppendEncodedRecords({record, (end - at) * recordSize});
        record += (end - at) * recordSize;
        previous = &steps[end - 1];
        s_.lineCounter = previous->lineCount;
        at = end - 1;
        continue;
      }
      for (uint32_t i = begin(&BlockResult::Step::warningsEnd); i < step.warningsEnd; ++i)
        s_.console.WriteLine(result.warnings[i]);
      if (step.failed) std::rethrow_exception(result.failure);
      if (step.outcome == RecordOutcome::Skipped) {
        const uint32_t from = begin(&BlockResult::Step::lineEnd);
        CountSkipped(s_, step.recordLine,
                     std::string_view(result.texts).substr(from, step.lineEnd - from), losses_);
      } else if (step.outcome == RecordOutcome::Record) {
        dbf.AppendEncodedRecord({record, recordSize}, result.MemosOf(previous, step));
        record += recordSize;
        Unpack(result, result.notes, begin(&BlockResult::Step::notesEnd), step.notesEnd, notes_);
        Unpack(result, result.unwarned, begin(&BlockResult::Step::unwarnedEnd), step.unwarnedEnd,
               unwarned_);
        lacking_.clear();
        for (uint32_t i = begin(&BlockResult::Step::lackingEnd); i < step.lackingEnd; ++i) {
          const BlockResult::Kept& kept = result.lacking[i];
          lacking_.push_back({std::string_view(result.texts).substr(kept.at, kept.size), kept.tag});
        }
        if (!notes_.empty()) WarnAboutValues(s_, step.recordLine, notes_);
        if (!notes_.empty() || !unwarned_.empty() || !lacking_.empty()) [[unlikely]]
          CountLosses(s_, step.recordLine, notes_, unwarned_, lacking_, losses_);
      }
      previous = &step;
    }
    if (result.failure) std::rethrow_exception(result.failure);
    return result.unfinished;
  }

  // A record step with no warning, no note, no loss, no memo and no failure.
  static bool IsPlainRecord(const BlockResult::Step& step, const BlockResult::Step* previous) {
    if (step.outcome != RecordOutcome::Record || step.failed) return false;
    if (previous == nullptr)
      return step.warningsEnd == 0 && step.notesEnd == 0 && step.unwarnedEnd == 0 &&
             step.lackingEnd == 0 && step.memosEnd == 0;
    return step.warningsEnd == previous->warningsEnd && step.notesEnd == previous->notesEnd &&
           step.unwarnedEnd == previous->unwarnedEnd && step.lackingEnd == previous->lackingEnd &&
           step.memosEnd == previous->memosEnd;
  }

  static void Unpack(const BlockResult& result, const std::vector<BlockResult::Kept>& kept,
                     uint32_t from, uint32_t to, std::vector<TValueNote>& notes) {
    notes.clear();
    for (uint32_t i = from; i < to; ++i) {
      notes.push_back({kept[i].tag, kept[i].problem,
                       std::string_view(result.texts).substr(kept[i].at, kept[i].size)});
    }
  }

  // The whole input on this thread, from the oldest block in flight (which begins a record) on,
  // as the one-thread loop converts it. Precondition: no worker.
  void ConvertAllHere() {
    for (;;) {
      if (inFlight_.empty()) {
        if (inputEnded_ || s_.input.Eof()) return;
        ReadJob();
      }
      ConvertHere(0);
    }
  }

  // Converts on this thread, from line `line` of the oldest block in flight, until a record ends
  // with a block (reading more blocks as the records need them); the blocks it went through are
  // then done with, and what the workers made of them is dropped.
  void ConvertHere(size_t line) {
    std::vector<const LineBlock*> blocks;
    for (Job* job : inFlight_) blocks.push_back(&job->lines);
    const bool working = !threads_.empty();
    chain_.Reset(std::move(blocks), line, [this, working]() -> const LineBlock* {
      if (inputEnded_ || s_.input.Eof()) {
        inputEnded_ = true;
        return nullptr;
      }
      Job* job = ReadJob();
      if (working) Submit(job);
      return &job->lines;
    });
    reader_.RestartAt(inFlight_.front()->lines.firstLine + static_cast<int64_t>(line));
    ConvertNextLine(s_, reader_, losses_);
    ConvertLinesUntil(s_, reader_, losses_, [this] { return chain_.AtBlockEnd(); });
    const int64_t next = chain_.NextLine();
    while (!inFlight_.empty() && inFlight_.front()->lines.EndLine() <= next) {
      if (working) WaitFor(inFlight_.front());
      Release();
    }
  }

  RunState& s_;
  LossReport& losses_;
  const BlockLimits limits_;
  size_t maxInFlight_ = 2;
  LineChain chain_;  // the lines this thread converts itself
  RecordReader reader_;
  std::vector<std::unique_ptr<BlockConverter>> converters_;
  std::vector<std::thread> threads_;

  std::vector<std::unique_ptr<Job>> jobs_;
  std::vector<Job*> free_;
  std::deque<Job*> inFlight_;  // read and not yet committed, in input order
  int64_t nextLine_ = 0;       // the lines read after the header into blocks
  bool inputEnded_ = false;   // no line is left to read
  bool timely_ = true;        // the last block was read without a wait

  std::mutex mutex_;
  std::condition_variable work_;  // a job was queued, or the workers are to stop
  std::condition_variable done_;  // a worker is through with a job
  std::deque<Job*> queue_;        // waiting for a worker
  bool stopping_ = false;

  std::vector<TValueNote> notes_;
  std::vector<TValueNote> unwarned_;
  std::vector<TRecordValue> lacking_;
};

}  // namespace

unsigned DefaultThreads() { return std::max(1u, std::thread::hardware_concurrency()); }

bool ConvertsInParallel(const TMyDBF& dbf) {
  return dbf.RecordSize() >= dbf::kDeletionFlagSize && dbf.RecordSize() <= dbf::kMaxRecordSize &&
         dbf.Encoder().RecordSize() == dbf.RecordSize();
}

void ConvertInParallel(RunState& s, const InputFormat& format, const RecordPlan& plan,
                       const ParallelSettings& settings, LossReport& losses) {
  Pipeline(s, format, plan, settings, losses).Run();
}

}  // namespace velkorin
