// The record loop on several threads: each worker (the calling thread is one) reads the next
// block of input lines and converts it into its records' bytes and everything the loop would
// print or count for its lines. The blocks are committed in input order, by whichever worker
// finds the next one converted, through the same steps as the one-thread loop, so that the
// console, the table and the losses come out byte for byte as that loop gives them.
#pragma once

#include <cstddef>

#include "app/LossReport.h"
#include "app/RecordReader.h"
#include "app/RunState.h"
#include "dbf/MyDBFLite.h"

namespace velkorin {

struct ParallelSettings {
  unsigned threads;   // workers, the calling thread included; at least 2
  size_t blockLines;  // lines per block; 0 for the usual blocks
};

// The workers a run uses unless told: the cores the process may use, at least 1.
unsigned DefaultThreads();

// Whether the table's records can be encoded apart from the writer: not without a structure
// that records fit. (Memos are kept aside and reach the memo file as their records are
// committed.)
bool ConvertsInParallel(const TMyDBF& dbf);

// The record loop over the rest of s.input, as ConvertNextLine would run it line by line.
// Inputs of a block or less are converted on this thread alone. Precondition:
// ConvertsInParallel(*s.dbf), and the one-thread loop's start (the tick, "Reading file...").
void ConvertInParallel(RunState& s, const InputFormat& format, const RecordPlan& plan,
                       const ParallelSettings& settings, LossReport& losses);

}  // namespace velkorin
