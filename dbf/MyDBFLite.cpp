#include "dbf/MyDBFLite.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <exception>
#include <utility>

#include "dbf/TextValue.h"
#include "io/Errors.h"
#include "tables/FastPaths.h"

namespace velkorin {

TMyDBF::TMyDBF(std::string fileName, TodayFunction today)
    : FileName(std::move(fileName)),
      today_(today),
      buffer_(std::make_unique<char[]>(dbf::kWriteBufferSize)) {
  // The buffer comes first: a failure to get it must not cost the caller the old file.
  try {
    Stream = std::make_unique<platform::OutputFile>(FileName);
  } catch (const EInOutError&) {
    throw Exception("Unable to create DBF file");
  }
}

TMyDBF::~TMyDBF() {
  try {
    Close();
  } catch (...) {
    // A destructor cannot report; Close() is there for callers that want to see the failure.
  }
}

platform::OutputFile& TMyDBF::OpenStream() const {
  if (!Stream) throw EWriteError();  // written after the release
  return *Stream;
}

platform::OutputFile& TMyDBF::AtEnd() {
  platform::OutputFile& stream = OpenStream();
  if (stream.Position() != end_) stream.Seek(end_);
  return stream;
}

void TMyDBF::FlushRecords() {
  if (pendingBytes_ == 0) return;
  platform::OutputFile& stream = AtEnd();
  try {
    stream.Write(buffer_.get(), pendingBytes_);
  } catch (const EWriteError&) {
    // Keep only whole records, so that the file and the count in its header stay a valid table.
    const int64_t whole = (stream.Position() - end_) / RecordSize;
    RecordCount -= pendingRecords_ - static_cast<int32_t>(whole);
    end_ += whole * RecordSize;
    pendingBytes_ = 0;
    pendingRecords_ = 0;
    stream.Truncate(end_);
    throw;
  }
  end_ += static_cast<int64_t>(pendingBytes_);
  pendingBytes_ = 0;
  pendingRecords_ = 0;
}

void TMyDBF::WriteHeader(bool restore) {
  FlushRecords();  // the header must never count a record that is not in the file
  platform::OutputFile& stream = OpenStream();

  uint8_t header[dbf::kHeaderSize] = {};
  header[0] = dbf::kVersion;
  StoreLE32(header + dbf::kHeaderRecordCountAt, static_cast<uint32_t>(RecordCount));
  StoreLE16(header + dbf::kHeaderLengthAt,
            static_cast<uint32_t>(DescriptorsSize + dbf::kHeaderSize + dbf::kTerminatorSize));
  StoreLE16(header + dbf::kHeaderRecordLengthAt, static_cast<uint32_t>(RecordSize));
  const platform::Date now = today_();
  header[dbf::kHeaderYearAt] = static_cast<uint8_t>(now.Year - dbf::kHeaderYearBase);
  header[dbf::kHeaderMonthAt] = static_cast<uint8_t>(now.Month);
  header[dbf::kHeaderDayAt] = static_cast<uint8_t>(now.Day);
  header[dbf::kHeaderLanguageDriverAt] = LanguageDriver;
  try {
    stream.Seek(0);
    stream.Write(header, sizeof header);
  } catch (const EWriteError&) {
    // Whatever comes next appends at the end, not inside the header.
    try {
      stream.Seek(end_);
    } catch (const EWriteError&) {
      // AtEnd() tries again before the next append; the header's failure is the one to report.
    }
    throw;
  }
  if (restore) stream.Seek(end_);
}

void TMyDBF::WriteStructure() {
  // Both lengths are 16-bit numbers in the header: refuse what it cannot describe.
  const int count = Fields.Count();
  int64_t recordSize = dbf::kDeletionFlagSize;
  for (int i = 0; i < count; ++i) recordSize += Fields.Items(i).Width();
  const int64_t descriptorsSize = static_cast<int64_t>(dbf::kDescriptorSize) * count;
  if (dbf::kHeaderSize + descriptorsSize + dbf::kTerminatorSize > dbf::kMaxHeaderLength ||
      recordSize > dbf::kMaxRecordSize)
    throw Exception("Too many fields or record too long");

  std::vector<uint8_t> descriptors(static_cast<size_t>(descriptorsSize) + dbf::kTerminatorSize);
  std::vector<FieldSlot> layout;
  layout.reserve(static_cast<size_t>(count));
  int32_t displacement = dbf::kDeletionFlagSize;
  for (int i = 0; i < count; ++i) {
    const TMyDBFField& field = Fields.Items(i);
    uint8_t* descriptor = descriptors.data() + static_cast<size_t>(i) * dbf::kDescriptorSize;
    std::memcpy(descriptor, field.FieldName.data(), field.FieldName.size());
    descriptor[dbf::kDescriptorTypeAt] = static_cast<uint8_t>(field.FieldType);
    StoreLE32(descriptor + dbf::kDescriptorDisplacementAt, static_cast<uint32_t>(displacement));
    descriptor[dbf::kDescriptorLengthAt] = static_cast<uint8_t>(field.Width());
    descriptor[dbf::kDescriptorDecimalsAt] = field.FieldDecimals;
    layout.push_back(FieldSlot{&field, displacement - dbf::kDeletionFlagSize, field.Width()});
    displacement += field.Width();
  }
  descriptors.back() = dbf::kTerminator;

  std::vector<char> emptyRecord = EmptyRecord(layout, displacement, EmptyFill);

  const int32_t previousDescriptorsSize = DescriptorsSize;
  const int32_t previousRecordSize = RecordSize;
  const int64_t previousEnd = end_;
  try {
    WriteHeader(false);
    OpenStream().Write(descriptors.data(), descriptors.size());
    DescriptorsSize = static_cast<int32_t>(descriptorsSize);
    RecordSize = displacement;
    end_ = dbf::kHeaderSize + static_cast<int64_t>(descriptors.size());
    WriteHeader(true);
  } catch (const EWriteError&) {
    RestoreStructure(previousDescriptorsSize, previousRecordSize, previousEnd);
    throw;
  }
  layout_ = std::move(layout);
  emptyRecord_ = std::move(emptyRecord);
  emptyFill_ = EmptyFill;
  plan_.clear();
  planFieldCount_ = -1;
}

std::vector<char> TMyDBF::EmptyRecord(const std::vector<FieldSlot>& layout, int32_t recordSize,
                                      TEmptyFill fill) {
  std::vector<char> record(static_cast<size_t>(recordSize));
  record[0] = static_cast<char>(dbf::kLiveRecord);
  for (const FieldSlot& slot : layout)
    slot.field->PutEmpty(record.data() + dbf::kDeletionFlagSize + slot.offset, fill);
  return record;
}

void TMyDBF::RestoreStructure(int32_t descriptorsSize, int32_t recordSize, int64_t end) {
  DescriptorsSize = descriptorsSize;
  RecordSize = recordSize;
  end_ = end;
  try {
    // The new descriptors began where the old terminator stood: cut there and put it back.
    // A writer without a structure keeps the bare header.
    platform::OutputFile& stream = OpenStream();
    const bool structured = end > dbf::kHeaderSize;
    stream.Truncate(structured ? end - dbf::kTerminatorSize : end);
    if (structured) stream.Write(&dbf::kTerminator, dbf::kTerminatorSize);
    WriteHeader(true);
  } catch (const EWriteError&) {
    // The release tries the header and the end once more.
  }
}

template <class Values>
void TMyDBF::MakePlan(const Values& values) {
  const int32_t fieldCount = Fields.Count();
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
void TMyDBF::PlaceValues(char* fieldBytes, const Values& values) {
  if (!FastPathsOn()) {
    PlaceValuesPlainly(fieldBytes, values);
    return;
  }
  if (planFieldCount_ != Fields.Count() || plan_.size() < values.size()) MakePlan(values);
  const ValuePlace* place = plan_.data();  // in a local: the bytes written might alias plan_
  const TPutContext context{today_, EmptyFill};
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
    if (to.kind == ValuePlace::Kind::Skip) continue;
    if (to.kind == ValuePlace::Kind::NoField) throw EListError(to.tag);
    const std::string_view text = entry.text;
    char* const destination = fieldBytes + to.offset;
    if (to.kind == ValuePlace::Kind::Text) {
      if (to.again) {
        PutText(destination, to.width, text, EmptyFill);  // over an earlier value
        if (!Notes.empty()) Note(to.tag, std::nullopt, text);
      } else {
        // The first value of its field: the rest of the field holds the empty record's fill.
        PutTextOverFill(destination, to.width, text, EmptyFill);
      }
      continue;
    }
    TValueProblem problem{};
    if (!to.put(*to.field, destination, text, context, problem)) {
      Note(to.tag, problem, text);
    } else if (to.again && !Notes.empty()) {
      Note(to.tag, std::nullopt, text);
    }
  }
  if (Notes.size() > 1) {
    std::sort(Notes.begin(), Notes.end(),
              [](const TValueNote& a, const TValueNote& b) { return a.tag < b.tag; });
  }
}

template <class Values>
void TMyDBF::PlaceValuesPlainly(char* fieldBytes, const Values& values) {
  const int32_t fieldCount = Fields.Count();
  for (const auto& entry : values) {
    const int32_t tag = entry.tag;
    if (tag >= fieldCount) throw EListError(tag);
    // (A field defined after the structure was written lies beyond the record.)
    if (tag < 0 || static_cast<size_t>(tag) >= layout_.size()) continue;
    const FieldSlot& slot = layout_[static_cast<size_t>(tag)];
    Note(tag, slot.field->PutValue(fieldBytes + slot.offset, entry.text, today_, EmptyFill),
         entry.text);
  }
  std::sort(Notes.begin(), Notes.end(),
            [](const TValueNote& a, const TValueNote& b) { return a.tag < b.tag; });
}

void TMyDBF::Note(int32_t tag, std::optional<TValueProblem> problem, std::string_view value) {
  // A later value for the same field replaces the earlier one, and so does its note.
  std::erase_if(Notes, [tag](const TValueNote& note) { return note.tag == tag; });
  if (problem) Notes.push_back(TValueNote{tag, *problem, value});
}

void TMyDBF::AppendRecord(const TTaggedList& values, bool flush) {
  AppendValues(values.Entries(), flush);
}

void TMyDBF::AppendRecord(std::span<const TValue> values, bool flush) { AppendValues(values, flush); }

template <class Values>
void TMyDBF::AppendValues(const Values& values, bool flush) {
  Notes.clear();
  try {
    if (RecordSize > dbf::kMaxRecordSize) throw Exception("Critical! Internal buffer is too small!");
    if (RecordSize < dbf::kDeletionFlagSize) throw Exception("No fields defined");
    if (RecordCount >= dbf::kMaxRecordCount) throw Exception("Too many records");
    OpenStream();
    const size_t size = static_cast<size_t>(RecordSize);
    if (dbf::kWriteBufferSize - pendingBytes_ < size) FlushRecords();

    // The record is assembled in place; it counts only once it is complete.
    char* record = buffer_.get() + pendingBytes_;
    if (EmptyFill != emptyFill_) {  // the fill was changed since the structure was written
      emptyRecord_ = EmptyRecord(layout_, RecordSize, EmptyFill);
      emptyFill_ = EmptyFill;
    }
    std::memcpy(record, emptyRecord_.data(), size);
    PlaceValues(record + dbf::kDeletionFlagSize, values);
    pendingBytes_ += size;
    ++pendingRecords_;
    ++RecordCount;
  } catch (const EWriteError&) {
    throw;
  } catch (...) {
    FlushRecords();  // whoever hears of the failure finds every counted record in the file
    throw;
  }
  if (flush) WriteHeader(true);
}

// A byte that failed for a passing reason goes in at the second try. A file that reached its
// size limit (or the disk's end) exactly at a record's end has no room for it: dropping that
// last record makes the room, so the file stays a valid table whose header counts what is in
// it. The first failure is reported either way.
void TMyDBF::WriteEndOfFile() {
  auto write = [this] { AtEnd().Write(&dbf::kEndOfFile, sizeof dbf::kEndOfFile); };
  try {
    write();
  } catch (const EWriteError&) {
    try {
      write();
    } catch (const EWriteError& again) {
      if (!again.FileFull() || RecordCount == 0 || RecordSize < dbf::kDeletionFlagSize) throw;
      end_ -= RecordSize;
      --RecordCount;
      OpenStream().Truncate(end_);
      WriteHeader(true);
      write();
    }
    throw;
  }
}

void TMyDBF::Close() {
  if (!Stream) return;
  // The file is completed even after a failed write, so it stays a valid table.
  std::exception_ptr failure;
  auto attempt = [&failure](auto&& action) {
    try {
      action();
      return true;
    } catch (...) {
      if (!failure) failure = std::current_exception();
      return false;
    }
  };
  attempt([this] { FlushRecords(); });
  // A header that failed once is written again: the records before it must be counted.
  if (!attempt([this] { WriteHeader(true); })) attempt([this] { WriteHeader(true); });
  attempt([this] { WriteEndOfFile(); });
  Stream->Close();
  Stream.reset();
  if (failure) std::rethrow_exception(failure);
}

}  // namespace velkorin
