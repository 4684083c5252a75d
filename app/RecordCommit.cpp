/*
 * Turns what the reader and the writer noted about one line into console warnings, counted losses
 * or, under strict, the exception that ends the run. NoteLosses comes after the append, since it
 * reads the writer's notes on that record, and hands them with the reader's lacking values to
 * CountLosses. CountSkipped serves lines that never became a record.
 */
#include "app/RecordCommit.h"

#include <algorithm>

#include "io/Errors.h"
#include "platform/Platform.h"
#include "tables/CodePageText.h"
#include "tables/MyStrings.h"

namespace velkorin {
namespace {

// One loss of a record, for the report and for --strict.
struct RecordLoss {
  int32_t tag;
  TLossKind kind;
  // A view, read only within CountLosses while the text behind it still stands.
  std::string_view value;
};

}  // namespace

void WarnAboutValues(RunState& s, int64_t recordLine, std::span<const TValueNote> notes) {
  for (const TValueNote& note : notes) {
    s.console.WriteLine({"***Warning: Line [" + IntToStr(recordLine + 1) + "] Field ",
                         AnsiText(s.dbf->Fields.Items(note.tag).FieldName), ": ",
                         ValueProblemText(note.problem), ": ", note.value});
  }
}

void CountLosses(RunState& s, int64_t recordLine, std::span<const TValueNote> notes,
                 std::span<const TValueNote> unwarned, std::span<const TRecordValue> lacking,
                 LossReport& losses) {
  std::vector<RecordLoss> found;
  for (const TValueNote& note : notes)
    found.push_back({note.tag, LossKindOf(note.problem), note.value});
  for (const TValueNote& note : unwarned)
    found.push_back({note.tag, LossKindOf(note.problem), note.value});
  for (const TRecordValue& value : lacking) {
    if (value.tag >= 0 && value.tag < s.dbf->Fields.Count())
      found.push_back({value.tag, TLossKind::Lacking, value.text});
  }
  const int64_t line = recordLine + 1;  // as the warnings number it
  if (s.options.strict) {
    // Needs at least one loss, as the result is dereferenced. With tags 4, 2, 2 the lower kind of
    // field 2 wins; on a full tie, the one found earliest.
    const auto first = std::min_element(found.begin(), found.end(), [](const auto& a, const auto& b) {
      return a.tag != b.tag ? a.tag < b.tag : a.kind < b.kind;
    });
    const TMyDBFField& field = s.dbf->Fields.Items(first->tag);
    // The record is already appended, so it must come out before the throw.
    s.dbf->DropLastRecord();
    throw Exception("Line [" + IntToStr(line) + "] Field " + field.FieldName + ": " +
                    LossReport::StrictWords(first->kind, field.Width(),
                                            platform::CodePages().OemCodePage) +
                    ": " + OemToAnsi(first->value));
  }
  for (const RecordLoss& loss : found) losses.Count(loss.tag, loss.kind, line);
}

void PrintWarnings(RunState& s, const std::vector<std::string>& warnings) {
  for (const std::string& warning : warnings) s.console.WriteLine(warning);
}

void NoteLosses(RunState& s, const RecordReader& reader, LossReport& losses) {
  // Printed before the counting, which may throw under strict.
  if (!s.dbf->Notes.empty()) WarnAboutValues(s, reader.RecordLine(), s.dbf->Notes);
  std::vector<TRecordValue> lacking;
  // Lacking holds positions in Values(), not tags.
  for (const size_t at : reader.Lacking()) lacking.push_back(reader.Values()[at]);
  CountLosses(s, reader.RecordLine(), s.dbf->Notes, s.dbf->Unwarned, lacking, losses);
}

void CountSkipped(RunState& s, int64_t recordLine, std::string_view line, LossReport& losses) {
  const int64_t number = recordLine + 1;
  // No record was appended, so there is none to drop.
  if (s.options.strict) {
    throw Exception("Line [" + IntToStr(number) + "] CSV fields order incorrect: " +
                    OemToAnsi(line));
  }
  losses.Skip(number);
}

}  // namespace velkorin
