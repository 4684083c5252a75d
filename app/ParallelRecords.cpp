#include "app/ParallelRecords.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <span>
#include <system_error>
#include <thread>
#include <vector>

#include "app/BlockConversion.h"
#include "app/LineBlocks.h"
#include "app/RecordCommit.h"

namespace velkorin {
namespace {

// Block sizes: a few thousand lines, about 256 KiB of input, about 256 KiB of records.
constexpr size_t kBlockLines = 4096;
constexpr size_t kBlockBytes = 256 * 1024;
constexpr size_t kBlockRecordBytes = 256 * 1024;
// A block in flight holds about 700 KiB (lines, records, steps; reserved, never doubled), and a
// memo table's about as much again at most in memo texts (kMaxBlockMemoBytes): this many keep
// the run's memory under 16 MiB, whatever the number of workers asked for.
constexpr size_t kMaxBlocksInFlight = 9;
constexpr size_t kMaxWorkers = 8;
// Blocks converted ahead of the one whose turn it is: a worker that is faster than another (a
// processor shared with the host, a block that took longer) goes on to the next block instead
// of waiting for the slower one's commit.
constexpr size_t kBlocksAhead = 2;
// A block that took this long to read is handed on as it is: the input keeps the reading waiting.
constexpr uint32_t kBlockWaitMs = kProgressIntervalMs / 2;

// A block of lines and what a worker made of it.
struct Job {
  LineBlock lines;
  BlockResult result;
  std::exception_ptr readFailure;  // the reading of its lines failed: raised in its turn
  bool converted = false;          // under the pipeline's stateMutex_
};

// Each worker takes a free job, reads the next block of the input into it and converts it; the
// blocks are committed in input order, each by the worker that finds it next in line and
// converted, one worker at a time. The reading and the committing go one worker at a time; the
// converting runs side by side, on as many blocks as there are jobs.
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
    const size_t workers = std::clamp<size_t>(settings.threads, 1, kMaxWorkers);
    TRecordEncoder encoder = s.dbf->Encoder();
    encoder.SetFill(s.dbf->EmptyFill);
    // Built here, before any thread starts: the readers look up shared tables as they are made.
    for (size_t i = 0; i < workers; ++i)
      converters_.push_back(std::make_unique<BlockConverter>(format, plan, encoder));
    for (size_t i = 0; i < std::min(workers + kBlocksAhead, kMaxBlocksInFlight); ++i) {
      jobs_.push_back(std::make_unique<Job>());
      free_.push_back(jobs_.back().get());
    }
  }

  ~Pipeline() {
    Stop(nullptr);
    for (std::thread& thread : threads_) thread.join();
  }

  Pipeline(const Pipeline&) = delete;
  Pipeline& operator=(const Pipeline&) = delete;

  void Run() {
    if (s_.input.Eof()) return;
    Job& first = *free_.back();
    free_.pop_back();
    ReadNext(first);
    if (first.readFailure) std::rethrow_exception(first.readFailure);
    // A block or less: no worker would have anything to do beside this thread.
    if (first.lines.final) {
      ConvertHere(first, 0);
      return;
    }
    for (size_t i = 1; i < converters_.size(); ++i) {
      try {
        threads_.emplace_back([this, i] { Work(i, nullptr); });
      } catch (const std::system_error&) {
        break;  // the system gives no more threads: the ones it gave do the work
      }
    }
    Work(0, &first);
    for (std::thread& thread : threads_) thread.join();
    threads_.clear();
    if (failure_) std::rethrow_exception(failure_);
  }

 private:
  static size_t BlockLinesFor(size_t asked, int32_t recordSize) {
    if (asked != 0) return asked;
    const size_t byRecords = kBlockRecordBytes / static_cast<size_t>(std::max(recordSize, 1));
    return std::clamp<size_t>(byRecords, 1, kBlockLines);
  }

  // One worker's loop over the blocks: take a free job, read, convert, commit what is next in
  // line. Worker `index` has its own converter; job: a job that holds a block read already.
  void Work(size_t index, Job* job) {
    BlockConverter& converter = *converters_[index];
    for (;; job = nullptr) {
      if (job == nullptr) {
        job = TakeFreeJob();
        if (job == nullptr) return;
        if (!ReadNext(*job)) {
          ReleaseJob(*job);
          return;
        }
      }
      if (!job->readFailure) {
        try {
          converter.Convert(job->lines, job->result);
        } catch (...) {
          job->result.failure = std::current_exception();
          job->result.unfinished = BlockResult::npos;
        }
      }
      CommitConverted(*job);
    }
  }

  // A free job, waited for; nullptr when the run stops.
  Job* TakeFreeJob() {
    std::unique_lock<std::mutex> lock(stateMutex_);
    jobFreed_.wait(lock, [this] { return stopping_ || !free_.empty(); });
    if (stopping_) return nullptr;
    Job* job = free_.back();
    free_.pop_back();
    return job;
  }

  void ReleaseJob(Job& job) {
    {
      const std::lock_guard<std::mutex> lock(stateMutex_);
      free_.push_back(&job);
    }
    jobFreed_.notify_one();
  }

  // The next block of input into job, registered in input order; false when the input has ended
  // or the run stops. A failure to read is kept in the job, to be raised in its turn.
  bool ReadNext(Job& job) {
    const std::lock_guard<std::mutex> lock(inputMutex_);
    if (stopping_ || inputEnded_) return false;
    job.readFailure = nullptr;
    job.lines.firstLine = nextLine_;
    try {
      if (!ReadLocked(job.lines)) return false;
    } catch (...) {
      job.readFailure = std::current_exception();
    }
    const std::lock_guard<std::mutex> registered(stateMutex_);
    job.converted = false;
    read_.push_back(&job);
    return true;
  }

  // The next block of input into block; false when the input has ended. The input counts as
  // ended after a failure to read too. Precondition: inputMutex_ is held, !inputEnded_.
  bool ReadLocked(LineBlock& block) {
    try {
      if (s_.input.Eof()) {
        inputEnded_ = true;
        return false;
      }
      ReadBlock(s_.input, limits_, nextLine_, block);
    } catch (...) {
      inputEnded_ = true;
      throw;
    }
    nextLine_ = block.EndLine();
    inputEnded_ = block.final;
    return true;
  }

  // The job is converted: it, and the converted blocks after it, are committed here when they
  // are next in line and no other worker is committing. Whoever marks a block converted or ends
  // a commit looks for the next, so that no converted block waits for a worker.
  void CommitConverted(Job& job) {
    std::unique_lock<std::mutex> lock(stateMutex_);
    job.converted = true;
    while (!stopping_ && !committing_ && !read_.empty() && read_.front()->converted) {
      Job& next = *read_.front();
      committing_ = true;
      lock.unlock();
      const bool committed = CommitBlock(next);
      lock.lock();
      committing_ = false;
      if (!committed) return;
      assert(!read_.empty() && read_.front() == &next);
      read_.pop_front();
      free_.push_back(&next);
      jobFreed_.notify_one();
    }
  }

  // Commits the job's block, unless an earlier block's commit went through it; false when the
  // run stops, with its failure kept.
  bool CommitBlock(const Job& job) {
    try {
      if (job.readFailure) std::rethrow_exception(job.readFailure);
      if (job.lines.EndLine() > consumedLines_) {
        const size_t unfinished = Commit(job.result);
        if (unfinished != BlockResult::npos) ConvertHere(job, unfinished);
      }
      return true;
    } catch (...) {
      Stop(std::current_exception());
      return false;
    }
  }

  // Ends the workers' loops; the first failure is the run's.
  void Stop(std::exception_ptr failure) {
    {
      const std::lock_guard<std::mutex> lock(stateMutex_);
      if (!failure_) failure_ = failure;
      stopping_ = true;
    }
    jobFreed_.notify_all();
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

  // Converts on this thread, from line `line` of job's block, until a record ends with a block;
  // the lines after the job's block are those of the blocks read already, then of blocks read
  // here. Blocks it went through are then done with, and what their workers made of them is
  // dropped; the blocks read here have no worker, and are all converted here. Precondition:
  // this thread commits the job's block (or is the only one).
  void ConvertHere(const Job& job, size_t line) {
    sparesUsed_ = 0;
    sparesEnd_ = 0;
    int64_t chainEnd = job.lines.EndLine();
    chain_.Reset({&job.lines}, line, [this, &chainEnd]() -> const LineBlock* {
      const LineBlock* next = BlockAt(chainEnd);
      if (next != nullptr) chainEnd = next->EndLine();
      return next;
    });
    reader_.RestartAt(job.lines.firstLine + static_cast<int64_t>(line));
    ConvertNextLine(s_, reader_, losses_);
    ConvertLinesUntil(s_, reader_, losses_, [this] {
      return (chain_.AtBlockEnd() && chain_.NextLine() >= sparesEnd_) || reader_.AtEnd();
    });
    consumedLines_ = chain_.NextLine();
  }

  // The block of input that begins with line `line`: one a worker read already, or else one
  // read here; nullptr when the input ends before it. Raises the failure of its reading.
  const LineBlock* BlockAt(int64_t line) {
    const std::lock_guard<std::mutex> lock(inputMutex_);
    {
      const std::lock_guard<std::mutex> registered(stateMutex_);
      for (const Job* job : read_) {
        if (job->lines.firstLine != line) continue;
        if (job->readFailure) std::rethrow_exception(job->readFailure);
        return &job->lines;
      }
    }
    assert(inputEnded_ || nextLine_ == line);
    if (inputEnded_) return nullptr;
    if (sparesUsed_ == spares_.size()) spares_.push_back(std::make_unique<LineBlock>());
    LineBlock& block = *spares_[sparesUsed_];
    if (!ReadLocked(block)) return nullptr;
    ++sparesUsed_;
    sparesEnd_ = nextLine_;
    return &block;
  }

  RunState& s_;
  LossReport& losses_;
  const BlockLimits limits_;
  std::vector<std::unique_ptr<BlockConverter>> converters_;  // one per worker
  std::vector<std::unique_ptr<Job>> jobs_;  // the blocks in flight: more than the workers
  std::vector<std::thread> threads_;

  // The input's side, under inputMutex_.
  std::mutex inputMutex_;
  int64_t nextLine_ = 0;      // the lines read after the header into blocks
  bool inputEnded_ = false;   // no line is left to read

  // The jobs' side, under stateMutex_ (taken after inputMutex_ where both are).
  std::mutex stateMutex_;
  std::condition_variable jobFreed_;
  std::vector<Job*> free_;  // jobs that hold no block
  std::deque<Job*> read_;   // jobs that hold a block, in input order, until it is committed
  bool committing_ = false;  // a worker commits read_.front()
  std::atomic<bool> stopping_ = false;  // set under stateMutex_; read by the readers too
  std::exception_ptr failure_;

  // The committing side: used only by the worker that commits (committing_).
  int64_t consumedLines_ = 0;  // lines committed by going through blocks past their own
  LineChain chain_;            // the lines converted here, past a block's end
  RecordReader reader_;
  std::vector<std::unique_ptr<LineBlock>> spares_;  // blocks read here by ConvertHere
  size_t sparesUsed_ = 0;
  int64_t sparesEnd_ = 0;  // the end of the last block read here, 0 for none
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
