#include "dbf/RecordEncoder.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <optional>
#include <utility>

#include "dbf/TextValue.h"
#include "io/Errors.h"
#include "io/FastPaths.h"

namespace velkorin {
namespace {

// Keeps notes up to date with the value just placed for the field tag: a later value for the
// same field replaces the earlier one, and so does its note.
void Note(std::vector<TValueNote>& notes, int32_t tag, std::optional<TValueProblem> problem,
          std::string_view value) {
  std::erase_if(notes, [tag](const TValueNote& note) { return note.tag == tag; });
  if (problem) notes.push_back(TValueNote{tag, *problem, value});
}

// The same for the losses no warning names.
void NoteQuietly(std::vector<TValueNote>& unwarned, int32_t tag, const TQuietLoss& loss,
                 std::string_view value) {
  std::erase_if(unwarned, [tag](const TValueNote& note) { return note.tag == tag; });
  if (loss.lost) unwarned.push_back(TValueNote{tag, loss.problem, value});
}

// The record with every field empty, for layout and fill, recordSize bytes.
std::vector<char> EmptyRecord(const std::vector<TRecordEncoder::FieldSlot>& layout,
                              int32_t recordSize, TEmptyFill fill) {
  std::vector<char> record(static_cast<size_t>(recordSize));
  if (record.empty()) return record;
  record[0] = static_cast<char>(dbf::kLiveRecord);
  for (const TRecordEncoder::FieldSlot& slot : layout)
    slot.field->PutEmpty(record.data() + dbf::kDeletionFlagSize + slot.offset, fill);
  return record;
}

}  // namespace

TRecordEncoder::TRecordEncoder(const TMyDbfFieldsList& fields, std::vector<FieldSlot> layout,
                               int32_t recordSize, TEmptyFill fill, TodayFunction today)
    : fields_(&fields),
      today_(today),
      layout_(std::move(layout)),
      emptyRecord_(EmptyRecord(layout_, recordSize, fill)),
      fill_(fill) {
  for (const FieldSlot& slot : layout_) {
    if (slot.field->Type().usesMemoFile) memoOffsets_.push_back(slot.offset);
  }
}

void TRecordEncoder::SetFill(TEmptyFill fill) {
  if (fill == fill_) return;
  emptyRecord_ = EmptyRecord(layout_, RecordSize(), fill);
  fill_ = fill;
}

template <class Values>
void TRecordEncoder::Encode(char* record, const Values& values, TMemoSink* memo,
                            std::vector<TValueNote>& notes, std::vector<TValueNote>& unwarned) {
  assert(notes.empty() && unwarned.empty() && !emptyRecord_.empty());
  std::memcpy(record, emptyRecord_.data(), emptyRecord_.size());
  PlaceValues(record + dbf::kDeletionFlagSize, values, memo, notes, unwarned);
}

template <class Values>
void TRecordEncoder::MakePlan(const Values& values) {
  const int32_t fieldCount = fields_->Count();
  std::vector<bool> taken(layout_.size());
  plan_.clear();
  for (const auto& entry : values) {
    const int32_t tag = entry.tag;
    ValuePlace place{tag, ValuePlace::Kind::Skip, false, 0, 0, nullptr, nullptr};
    if (tag >= fieldCount) {
      place.kind = ValuePlace::Kind::NoField;
    } else if (tag >= 0 && static_cast<size_t>(tag) < layout_.size()) {
      // (A field defined after the structure was written lies beyond the record.)
      const FieldSlot& slot = layout_[static_cast<size_t>(tag)];
      const TFieldType& type = slot.field->Type();
      place.kind = type.isText ? ValuePlace::Kind::Text : ValuePlace::Kind::Typed;
      place.offset = slot.offset;
      place.width = slot.width;
      place.field = slot.field;
      place.put = type.put;
      place.again = taken[static_cast<size_t>(tag)];
      taken[static_cast<size_t>(tag)] = true;
    }
    plan_.push_back(place);
  }
  planFieldCount_ = fieldCount;
}

// values: entries with a text and a tag (the value list's, or the record loop's pieces).
template <class Values>
void TRecordEncoder::PlaceValues(char* fieldBytes, const Values& values, TMemoSink* memo,
                                 std::vector<TValueNote>& notes,
                                 std::vector<TValueNote>& unwarned) {
  if (!FastPathsOn()) {
    PlaceValuesPlainly(fieldBytes, values, memo, notes, unwarned);
    return;
  }
  if (planFieldCount_ != fields_->Count() || plan_.size() < values.size()) MakePlan(values);
  const ValuePlace* place = plan_.data();  // in a local: the bytes written might alias plan_
  TQuietLoss quiet;
  const TPutContext context{today_, fill_, memo, &quiet};
  for (const auto& entry : values) {
    if (place->tag != entry.tag) [[unlikely]] {
      // Other tags than last time: the places before this one stay as they are.
      const size_t at = static_cast<size_t>(place - plan_.data());
      MakePlan(values);
      place = plan_.data() + at;
    }
    // The plan holds for these values only while their tags are the ones it was made for.
    assert(place < plan_.data() + plan_.size() && place->tag == entry.tag);
    const ValuePlace& to = *place++;
    if (to.kind > ValuePlace::Kind::Typed) [[unlikely]] {
      if (to.kind == ValuePlace::Kind::Skip) continue;
      throw EListError(to.tag);
    }
    const std::string_view text = entry.text;
    char* const destination = fieldBytes + to.offset;
    if (to.kind == ValuePlace::Kind::Text) {
      if (to.again) {
        PutText(destination, to.width, text, fill_);  // over an earlier value
        if (!notes.empty()) Note(notes, to.tag, std::nullopt, text);
        if (!unwarned.empty()) NoteQuietly(unwarned, to.tag, {}, text);
      } else {
        // The first value of its field: the rest of the field holds the empty record's fill.
        PutTextOverFill(destination, to.width, text, fill_);
      }
      if (text.size() > static_cast<size_t>(to.width)) [[unlikely]]
        unwarned.push_back(TValueNote{to.tag, TValueProblem::TextCut, text});
      continue;
    }
    TValueProblem problem{};
    if (!to.put(*to.field, destination, text, context, problem)) {
      Note(notes, to.tag, problem, text);
      if (to.again && !unwarned.empty()) NoteQuietly(unwarned, to.tag, {}, text);
    } else if (to.again && (!notes.empty() || !unwarned.empty())) {
      Note(notes, to.tag, std::nullopt, text);
      NoteQuietly(unwarned, to.tag, quiet, text);
    } else if (quiet.lost) [[unlikely]] {
      unwarned.push_back(TValueNote{to.tag, quiet.problem, text});
    }
    quiet.lost = false;
  }
  if (notes.size() > 1) {
    std::sort(notes.begin(), notes.end(),
              [](const TValueNote& a, const TValueNote& b) { return a.tag < b.tag; });
  }
}

template <class Values>
void TRecordEncoder::PlaceValuesPlainly(char* fieldBytes, const Values& values, TMemoSink* memo,
                                        std::vector<TValueNote>& notes,
                                        std::vector<TValueNote>& unwarned) {
  const int32_t fieldCount = fields_->Count();
  for (const auto& entry : values) {
    const int32_t tag = entry.tag;
    if (tag >= fieldCount) throw EListError(tag);
    // (A field defined after the structure was written lies beyond the record.)
    if (tag < 0 || static_cast<size_t>(tag) >= layout_.size()) continue;
    const FieldSlot& slot = layout_[static_cast<size_t>(tag)];
    TQuietLoss quiet;
    TValueProblem problem{};
    const TFieldType& type = slot.field->Type();
    const bool stored = type.put(*slot.field, fieldBytes + slot.offset, entry.text,
                                 TPutContext{today_, fill_, memo, &quiet}, problem);
    Note(notes, tag, stored ? std::nullopt : std::optional<TValueProblem>(problem), entry.text);
    if (type.cutsValues && entry.text.size() > static_cast<size_t>(slot.width))
      quiet = {true, TValueProblem::TextCut};
    NoteQuietly(unwarned, tag, quiet, entry.text);
  }
  std::sort(notes.begin(), notes.end(),
            [](const TValueNote& a, const TValueNote& b) { return a.tag < b.tag; });
}

template void TRecordEncoder::Encode(char*, const std::span<const TTaggedList::Entry>&,
                                     TMemoSink*, std::vector<TValueNote>&,
                                     std::vector<TValueNote>&);
template void TRecordEncoder::Encode(char*, const std::span<const TRecordValue>&, TMemoSink*,
                                     std::vector<TValueNote>&, std::vector<TValueNote>&);

}  // namespace velkorin
