// What the record loop does with each line the reader made something of, in input order: the
// progress line now and then, the line's warnings, the record appended, the warnings about its
// values, its losses counted (or under --strict the end of the run). The one place for it,
// whether the line was read here or converted ahead by a worker.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/LossReport.h"
#include "app/Progress.h"
#include "app/RecordReader.h"
#include "app/RunState.h"

namespace velkorin {

// The warnings about the values a record could not store as they were, in field order;
// recordLine counts the lines after the header up to the record's first one.
void WarnAboutValues(RunState& s, int64_t recordLine, std::span<const TValueNote> notes);

// Counts the losses of the record just appended (the writer's notes and quiet losses, the
// values with lacks); under --strict, takes the record back and ends the run at the first, in
// field order.
void CountLosses(RunState& s, int64_t recordLine, std::span<const TValueNote> notes,
                 std::span<const TValueNote> unwarned, std::span<const TRecordValue> lacking,
                 LossReport& losses);

// A line the reader skipped (line: as the reader shows it): counted, or under --strict the end
// of the run.
void CountSkipped(RunState& s, int64_t recordLine, std::string_view line, LossReport& losses);

// The console lines about the reader's last line.
void PrintWarnings(RunState& s, const std::vector<std::string>& warnings);

// The warnings about the values of the record just appended from the reader's last line, and
// its losses counted (see CountLosses).
void NoteLosses(RunState& s, const RecordReader& reader, LossReport& losses);

// One step of the record loop on this thread: the reader's next line, appended by the writer's
// own encoding. Precondition: !reader.AtEnd(). (What is rare is done out of line: the per-line
// path stays small.)
inline void ConvertNextLine(RunState& s, RecordReader& reader, LossReport& losses) {
  if (ShowProgress(s)) s.dbf->WriteHeader(true);
  const RecordOutcome outcome = reader.Next();
  s.lineCounter = reader.LineCount();
  if (!reader.Warnings().empty()) [[unlikely]] PrintWarnings(s, reader.Warnings());
  if (outcome != RecordOutcome::Record) {
    if (outcome == RecordOutcome::Skipped)
      CountSkipped(s, reader.RecordLine(), reader.Line(), losses);
    return;
  }
  s.dbf->AppendRecord(reader.Values(), false);
  if (!s.dbf->Notes.empty() || !s.dbf->Unwarned.empty() || !reader.Lacking().empty())
      [[unlikely]]
    NoteLosses(s, reader, losses);
}

// ConvertNextLine until done() says so (asked before each line): the loop in one piece, as
// the per-line path is best laid out.
template <class Done>
void ConvertLinesUntil(RunState& s, RecordReader& reader, LossReport& losses, const Done& done) {
  while (!done()) ConvertNextLine(s, reader, losses);
}

}  // namespace velkorin
