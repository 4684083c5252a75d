// What the record loop does with each line the reader made something of, in input order: the
// progress line now and then, the line's warnings, the record appended, the warnings about its
// values, its losses counted (or under --strict the end of the run). The one place for it,
// whether the line was read here or converted ahead by a worker.
#pragma once

#include <cstdint>
#include <span>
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

// The values of the reader's last record that hold a lack, into lacking (emptied first).
template <class Reader>
void LackingValues(const Reader& reader, std::vector<TRecordValue>& lacking) {
  lacking.clear();
  for (const size_t at : reader.Lacking()) lacking.push_back(reader.Values()[at]);
}

// One step of the record loop on this thread: the reader's next line, appended by the writer's
// own encoding. Precondition: !reader.AtEnd().
template <class Reader>
void ConvertNextLine(RunState& s, Reader& reader, LossReport& losses) {
  if (ShowProgress(s)) s.dbf->WriteHeader(true);
  const RecordOutcome outcome = reader.Next();
  s.lineCounter = reader.LineCount();
  for (const std::string& warning : reader.Warnings()) s.console.WriteLine(warning);
  if (outcome != RecordOutcome::Record) {
    if (outcome == RecordOutcome::Skipped)
      CountSkipped(s, reader.RecordLine(), reader.Line(), losses);
    return;
  }
  s.dbf->AppendRecord(reader.Values(), false);
  if (!s.dbf->Notes.empty()) WarnAboutValues(s, reader.RecordLine(), s.dbf->Notes);
  if (!s.dbf->Notes.empty() || !s.dbf->Unwarned.empty() || !reader.Lacking().empty())
      [[unlikely]] {
    std::vector<TRecordValue> lacking;
    LackingValues(reader, lacking);
    CountLosses(s, reader.RecordLine(), s.dbf->Notes, s.dbf->Unwarned, lacking, losses);
  }
}

}  // namespace velkorin
