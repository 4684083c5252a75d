// The assembly of one record's bytes from its values: where each value goes, how it is placed,
// what could not be stored. Holds no file: each thread that builds records may have its own.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "dbf/FieldDefinitions.h"
#include "dbf/ValuePlacement.h"
#include "tables/TaggedList.h"

namespace velkorin {

// One value that a record could not store as it was: the field's index, the problem and the
// value's text (a view of the caller's value, valid as long as that is).
struct TValueNote {
  int32_t tag;
  TValueProblem problem;
  std::string_view value;
};

// A value for a record that lives elsewhere (the record loop's pieces of the input line):
// tag = field index, negative tags skipped.
struct TRecordValue {
  std::string_view text;
  int32_t tag;
};

// Copies share the field list (only read while records are encoded) and nothing else.
class TRecordEncoder {
 public:
  // Where a field of the written structure lies, so the record loop does not re-sum widths.
  struct FieldSlot {
    const TMyDBFField* field;
    int32_t offset;  // among the field bytes, after the deletion flag
    int32_t width;   // as written in the structure, with the type
  };

  // An encoder of no structure: records of no bytes.
  TRecordEncoder() = default;
  // Encodes records of recordSize bytes laid out as layout says, for the fields of fields
  // (which must outlive the encoder and stay unchanged while it encodes).
  TRecordEncoder(const TMyDbfFieldsList& fields, std::vector<FieldSlot> layout,
                 int32_t recordSize, TEmptyFill fill, TodayFunction today);

  // Bytes of one record, deletion flag included.
  int32_t RecordSize() const { return static_cast<int32_t>(emptyRecord_.size()); }
  const std::vector<FieldSlot>& Layout() const { return layout_; }
  // Where the M fields lie among the field bytes (FieldSlot::offset), in field order.
  const std::vector<int32_t>& MemoOffsets() const { return memoOffsets_; }
  TEmptyFill Fill() const { return fill_; }
  // Empty fields are written with fill from now on.
  void SetFill(TEmptyFill fill);

  // Writes the record of values (tag = field index, negative tags skipped) into record
  // (RecordSize() bytes); memo texts go to memo (nullptr: written as empty). notes gets the
  // values it could not store as they were, one per field at most, in field order; unwarned the
  // losses no warning names, one per field at most, in the order placed. Raises EListError for a
  // tag past the fields, and what the memo file raises. Precondition: RecordSize() > 0, notes
  // and unwarned empty (the caller's lists, emptied once per record).
  template <class Values>
  void Encode(char* record, const Values& values, TMemoSink* memo,
              std::vector<TValueNote>& notes, std::vector<TValueNote>& unwarned);

 private:
  // Where each value of a record goes, by its tag: the record loop gives the same tags on every
  // line, so the places are worked out again only when the tags or the fields change. MakePlan
  // sets plan_ for values, one place each. The plan is the fast path: with FastPathsOn() false,
  // PlaceValuesPlainly places every value on its own.
  struct ValuePlace {
    // The kinds a record meets on every value first: one test tells them from the rare ones.
    enum class Kind : uint8_t { Text, Typed, Skip, NoField };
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
  template <class Values>
  void PlaceValues(char* fieldBytes, const Values& values, TMemoSink* memo,
                   std::vector<TValueNote>& notes, std::vector<TValueNote>& unwarned);
  // The general way: each value's field looked up by its tag and the value placed by its type.
  template <class Values>
  void PlaceValuesPlainly(char* fieldBytes, const Values& values, TMemoSink* memo,
                          std::vector<TValueNote>& notes, std::vector<TValueNote>& unwarned);

  const TMyDbfFieldsList* fields_ = nullptr;
  TodayFunction today_ = nullptr;
  std::vector<FieldSlot> layout_;
  std::vector<int32_t> memoOffsets_;  // of layout_
  std::vector<char> emptyRecord_;  // the live flag and every field empty
  TEmptyFill fill_ = TEmptyFill::Zeros;
  std::vector<ValuePlace> plan_;  // made from layout_
  int32_t planFieldCount_ = -1;   // the field count when plan_ was made
};

// The two kinds of values records are encoded from.
extern template void TRecordEncoder::Encode(char*, const std::span<const TTaggedList::Entry>&,
                                            TMemoSink*, std::vector<TValueNote>&,
                                            std::vector<TValueNote>&);
extern template void TRecordEncoder::Encode(char*, const std::span<const TRecordValue>&,
                                            TMemoSink*, std::vector<TValueNote>&,
                                            std::vector<TValueNote>&);

}  // namespace velkorin
