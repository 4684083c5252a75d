// The DBF writer: the file of a table (header, structure, records gathered in a buffer, the
// rollback of a failed write, the release) and the assembly of each record from its values.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "dbf/DbfFormat.h"
#include "dbf/FieldDefinitions.h"
#include "dbf/ValuePlacement.h"
#include "platform/Platform.h"
#include "tables/TaggedList.h"

namespace velkorin {

namespace dbf {
// Records are gathered here and reach the file in large writes.
inline constexpr size_t kWriteBufferSize = 256 * 1024;
static_assert(kWriteBufferSize >= kMaxRecordSize, "a whole record must fit the write buffer");
}  // namespace dbf

// One value that AppendRecord could not store as it was: the field's index, the problem and the
// value's text (a view of the caller's value, valid as long as that is).
struct TValueNote {
  int32_t tag;
  TValueProblem problem;
  std::string_view value;
};

class TMyDBF {
 public:
  // Creates or truncates the file; raises "Unable to create DBF file" with nothing written.
  explicit TMyDBF(std::string fileName, TodayFunction today = platform::LocalDate);
  // Releases as Close() does, swallowing a failure (Close() first to see it).
  virtual ~TMyDBF();
  TMyDBF(const TMyDBF&) = delete;
  TMyDBF& operator=(const TMyDBF&) = delete;

  // Hands the gathered records to the file, then rewrites the 32-byte header; with restore,
  // the position returns to the end of the valid data, and so it does when the write fails.
  void WriteHeader(bool restore);
  // Writes header, descriptors and terminator from offset 0; leaves the position behind them.
  // Refuses, before writing, what the 16-bit header lengths cannot describe (more than 2046
  // fields, records over 65,535 bytes). A failed write cuts the file back to the structure
  // before (or to the bare header) and raises EWriteError. Precondition: no record appended yet.
  void WriteStructure();
  // Encodes the values (tag = field index, negative tags skipped) as one record and appends it.
  // Records are gathered in a buffer and reach the file when it fills, at every header rewrite
  // (flush included) and before any failure is raised. A failed write leaves only whole records
  // in the file, RecordCount counting exactly those, and raises EWriteError.
  // Refuses: "No fields defined" before WriteStructure, "Too many records" past 2^31 - 1.
  // Afterwards Notes lists the values it could not store as they were.
  void AppendRecord(const TTaggedList& values, bool flush);
  // The same for values that live elsewhere (the record loop's pieces of the input line).
  struct TValue {
    std::string_view text;
    int32_t tag;
  };
  void AppendRecord(std::span<const TValue> values, bool flush);
  // The release: remaining records, final header, the end-of-file byte right behind the valid
  // data, file closed; done also after a failed write, so the file stays a valid table. Raises
  // the first write failure; afterwards the file is closed either way. Does nothing the second
  // time.
  void Close();

  std::string FileName;
  TMyDbfFieldsList Fields;
  int32_t RecordCount = 0;
  int32_t DescriptorsSize = 0;
  int32_t RecordSize = 0;
  uint8_t LanguageDriver = 0;  // header byte 29; 0 leaves the code page unmarked
  // How records write what is empty. Precondition: set before WriteStructure.
  TEmptyFill EmptyFill = TEmptyFill::Zeros;
  std::unique_ptr<platform::OutputFile> Stream;
  // The values the last AppendRecord could not store as they were, one per field at most (the
  // value that the record holds), in field order. Emptied by every AppendRecord.
  std::vector<TValueNote> Notes;

 private:
  // Where each field of the written structure lies, so the record loop does not re-sum widths.
  struct FieldSlot {
    const TMyDBFField* field;
    int32_t offset;  // among the field bytes, after the deletion flag
    int32_t width;   // as written in the structure, with the type
  };

  // The record with every field empty, for layout and fill, RecordSize bytes.
  static std::vector<char> EmptyRecord(const std::vector<FieldSlot>& layout, int32_t recordSize,
                                       TEmptyFill fill);
  template <class Values>
  void AppendValues(const Values& values, bool flush);
  template <class Values>
  void PlaceValues(char* fieldBytes, const Values& values);
  // Where each value of a record goes, by its tag: the record loop gives the same tags on every
  // line, so the places are worked out again only when the tags, the fields or the structure
  // change. MakePlan sets plan_ for values, one place each. The plan is the writer's fast path:
  // with FastPathsOn() false, PlaceValuesPlainly places every value on its own.
  struct ValuePlace {
    enum class Kind : uint8_t { Skip, Text, Typed, NoField };
    int32_t tag;
    Kind kind;
    bool again;  // an earlier value of the record went to the same field
    // The field's slot, copied: one load fewer for every value of every record.
    int32_t offset;
    int32_t width;
    const TMyDBFField* field;
    TPutValue put;  // the field type's, for Typed: chosen once, not per value
  };
  template <class Values>
  void MakePlan(const Values& values);
  // The general way: each value's field looked up by its tag and the value placed by its type.
  template <class Values>
  void PlaceValuesPlainly(char* fieldBytes, const Values& values);
  // Keeps Notes up to date with the value just placed for the field tag.
  void Note(int32_t tag, std::optional<TValueProblem> problem, std::string_view value);
  // Hands the gathered records to the file; on a failed write, rolls back to the last whole
  // record and raises EWriteError.
  void FlushRecords();
  // Writes 0x1A at the end of the valid data, a failed byte once more; only when the file
  // cannot grow by it does the last record give way to it.
  void WriteEndOfFile();
  // Puts the members and the file back to the structure of the lengths given, which ended at
  // end; a failure on the way is swallowed (the one that made the cut is reported).
  void RestoreStructure(int32_t descriptorsSize, int32_t recordSize, int64_t end);
  platform::OutputFile& OpenStream() const;
  // The open stream, positioned at the end of the valid data.
  platform::OutputFile& AtEnd();

  TodayFunction today_;
  std::vector<FieldSlot> layout_;
  std::vector<char> emptyRecord_;  // the live flag and every field empty, RecordSize bytes
  TEmptyFill emptyFill_ = TEmptyFill::Zeros;  // the fill emptyRecord_ was built with
  std::vector<ValuePlace> plan_;  // made from layout_
  int32_t planFieldCount_ = -1;   // Fields.Count() when plan_ was made
  std::unique_ptr<char[]> buffer_;  // kWriteBufferSize bytes
  size_t pendingBytes_ = 0;
  int32_t pendingRecords_ = 0;
  // Where the valid data ends: the header, the last structure written whole (descriptors and
  // terminator) and the records handed to the file. Appending starts here, whatever the
  // stream's position; the bare header of a writer without a structure ends at 32.
  int64_t end_ = dbf::kHeaderSize;
};

}  // namespace velkorin
