#include "dbf/MyDBFLite.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <exception>
#include <optional>
#include <utility>

#include "dbf/MemoValue.h"
#include "dbf/TextValue.h"
#include "files/MyFilesLite.h"
#include "io/Errors.h"
#include "io/FirstFailure.h"
#include "io/FastPaths.h"
#include "tables/MyStrings.h"

namespace velkorin {

namespace {

// A passing failure (an interrupted device, a busy network file system) often goes at the next
// try: a byte that closes the table is tried this many times.
constexpr int kEndOfFileTries = 3;

// A record with a memo field takes the deletion flag and a block number at least: the buffer
// never gathers more records of a memo table than this.
constexpr size_t kMostRecordsWithMemos =
    dbf::kWriteBufferSize / (dbf::kDeletionFlagSize + dbf::kMemoWidth);

}  // namespace

TMyDBF::TMyDBF(std::string fileName, TodayFunction today, OutputOpener open)
    : FileName(std::move(fileName)),
      open_(std::move(open)),
      today_(today),
      buffer_(std::make_unique_for_overwrite<char[]>(dbf::kWriteBufferSize)) {
  // The buffer comes first: a failure to get it must not cost the caller the old file.
  stream_ = OpenLocked(FileName, "Unable to create DBF file");
}

std::unique_ptr<OutputFile> TMyDBF::OpenLocked(const std::string& name, const std::string& cannot,
                                               const std::string& missing) const {
  std::unique_ptr<OutputFile> file;
  try {
    file = open_(name);
  } catch (const EInOutError& e) {
    if (e.Code() == ioerror::kSharingViolation) throw Exception("DBF file is in use: " + name);
    const bool notFound = e.Code() == ioerror::kFileNotFound || e.Code() == ioerror::kPathNotFound;
    throw Exception(notFound && !missing.empty() ? missing : cannot);
  }
  if (!file) throw Exception(cannot);
  return file;
}

TMyDBF::TMyDBF(std::string fileName, TAppendToTable, TodayFunction today, OutputOpener open)
    : TMyDBF(std::move(fileName), today, std::move(open)) {
  appending_ = true;
  ReadTable();
}

TMyDBF::~TMyDBF() {
  if (appending_) Abandon();
  try {
    Close();
  } catch (...) {
    // A destructor cannot report; Close() is there for callers that want to see the failure.
  }
}

void TMyDBF::RefuseTable(const std::string& message) {
  try {
    if (memo_) memo_->Close();  // nothing was written: the closes change nothing
  } catch (const EWriteError&) {
    // The refusal is what the run reports.
  }
  memo_.reset();
  try {
    if (stream_) stream_->Close();
  } catch (const EWriteError&) {
    // The refusal is what the run reports.
  }
  stream_.reset();
  throw Exception(message);
}

std::string TMyDBF::NotATable() const {
  return "Not a dBASE III table: " + FileName;
}

void TMyDBF::ReadTable() {
  const std::string notATable = NotATable();
  OutputFile& stream = OpenStream();
  try {
    foundSize_ = stream.Size();
    stream.Seek(0);
    if (foundSize_ < dbf::kHeaderSize + dbf::kTerminatorSize ||
        stream.Read(foundHeader_, sizeof foundHeader_) != sizeof foundHeader_ ||
        (foundHeader_[0] != dbf::kVersion && foundHeader_[0] != dbf::kVersionWithMemo))
      RefuseTable(notATable);
    const int64_t headerLength = LoadLE16(foundHeader_ + dbf::kHeaderLengthAt);
    const int64_t recordLength = LoadLE16(foundHeader_ + dbf::kHeaderRecordLengthAt);
    const int64_t counted = LoadLE32(foundHeader_ + dbf::kHeaderRecordCountAt);
    const int64_t descriptorsSize = headerLength - dbf::kHeaderSize - dbf::kTerminatorSize;
    if (descriptorsSize < 0 || descriptorsSize % dbf::kDescriptorSize != 0 ||
        counted > dbf::kMaxRecordCount || recordLength < dbf::kDeletionFlagSize ||
        foundSize_ < headerLength + counted * recordLength)
      RefuseTable(notATable);
    foundDescriptors_.resize(static_cast<size_t>(descriptorsSize) + dbf::kTerminatorSize);
    if (stream.Read(foundDescriptors_.data(), foundDescriptors_.size()) !=
            foundDescriptors_.size() ||
        foundDescriptors_.back() != dbf::kTerminator)
      RefuseTable(notATable);
    foundDescriptors_.pop_back();
    // The record length is the flag and the fields' widths.
    int64_t widths = dbf::kDeletionFlagSize;
    for (size_t at = 0; at < foundDescriptors_.size(); at += dbf::kDescriptorSize)
      widths += foundDescriptors_[at + dbf::kDescriptorLengthAt];
    if (widths != recordLength) RefuseTable(notATable);
    countedEnd_ = headerLength + counted * recordLength;
    // Not records: kept to be put back if the run fails.
    foundTail_.resize(static_cast<size_t>(foundSize_ - countedEnd_));
    stream.Seek(countedEnd_);
    if (stream.Read(foundTail_.data(), foundTail_.size()) != foundTail_.size())
      RefuseTable(notATable);
  } catch (const EInOutError&) {
    RefuseTable(notATable);
  } catch (const EWriteError&) {
    RefuseTable(notATable);
  }
  if (foundHeader_[0] == dbf::kVersionWithMemo) ReadMemoFile();
}

void TMyDBF::ReadMemoFile() {
  const std::string name = MemoFileName(FileName);
  std::unique_ptr<OutputFile> file;
  try {
    file = OpenLocked(name, dbf::memo::kUnableToCreate, "Memo file not found: " + name);
  } catch (const Exception& e) {
    RefuseTable(e.Message());
  }
  std::optional<dbf::memo::TFoundMemos> found;
  try {
    found = dbf::memo::ReadFound(*file);
  } catch (const EInOutError&) {
    // Unreadable: refused below as no memo file.
  } catch (const EWriteError&) {
    // The same.
  }
  if (!found) {
    try {
      file->Close();  // nothing was written: the close changes nothing
    } catch (const EWriteError&) {
      // The refusal is what the run reports.
    }
    RefuseTable(NotATable());
  }
  memo_ = std::make_unique<TMyMemoFile>(name, std::move(file), std::move(*found));
}

void TMyDBF::MatchStructure() {
  assert(appending_ && !matched_);
  const std::string mismatch = "Structure does not match DBF file: field ";
  const size_t count = foundDescriptors_.size() / dbf::kDescriptorSize;
  if (static_cast<size_t>(Fields.Count()) != count) RefuseTable(mismatch + "count");
  std::vector<uint8_t> descriptors;
  std::vector<FieldSlot> layout;
  const int32_t recordSize = BuildStructure(descriptors, layout);
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* ours = descriptors.data() + i * dbf::kDescriptorSize;
    const uint8_t* theirs = foundDescriptors_.data() + i * dbf::kDescriptorSize;
    // A name ends at its first zero; what a writer left behind it is no part of it.
    auto name = [](const uint8_t* descriptor) {
      const std::string_view text(reinterpret_cast<const char*>(descriptor), dbf::kFieldNameSize);
      return text.substr(0, text.find('\0'));
    };
    if (!AsciiEqualIgnoreCase(name(ours), name(theirs)) ||
        ours[dbf::kDescriptorTypeAt] != theirs[dbf::kDescriptorTypeAt] ||
        ours[dbf::kDescriptorLengthAt] != theirs[dbf::kDescriptorLengthAt] ||
        ours[dbf::kDescriptorDecimalsAt] != theirs[dbf::kDescriptorDecimalsAt])
      RefuseTable(mismatch + std::to_string(i + 1));
  }
  // A field kept in the memo file needs one (a table without its version byte has none).
  for (const FieldSlot& slot : layout)
    if (slot.field->Type().usesMemoFile && !memo_) RefuseTable(NotATable());
  const uint8_t mark = foundHeader_[dbf::kHeaderLanguageDriverAt];
  if (LanguageDriver != 0 && mark != 0 && mark != LanguageDriver)
    RefuseTable("Code page of DBF file differs: " + FileName);
  descriptorsSize_ = static_cast<int32_t>(foundDescriptors_.size());
  recordSize_ = recordSize;
  recordCount_ = static_cast<int32_t>(LoadLE32(foundHeader_ + dbf::kHeaderRecordCountAt));
  end_ = countedEnd_;
  std::memcpy(diskHeader_, foundHeader_, sizeof diskHeader_);
  encoder_ = TRecordEncoder(Fields, std::move(layout), recordSize, EmptyFill, today_);
  if (memo_) {
    // New memos go after the file's; its records' memos are all before them.
    memoFields_ = true;
    pendingMemoEnds_.resize(kMostRecordsWithMemos);
    memoEndInFile_ = lastMemoStartInFile_ = memo_->NextFree();
    countedMemoEnd_ = countedLastMemoStart_ = memo_->NextFree();
    countedRecords_ = recordCount_;
  }
  matched_ = true;
}

void TMyDBF::Abandon() noexcept {
  if (!appending_ || !stream_) return;
  appendFailed_ = true;
  try {
    CloseAppend();
  } catch (...) {
    // The failure that ended the run is the one reported.
  }
}

bool TMyDBF::PutBack() {
  pendingBytes_ = 0;
  pendingRecords_ = 0;
  if (!touched_) return true;
  for (int tries = 0; tries < kEndOfFileTries; ++tries) {
    try {
      OutputFile& stream = OpenStream();
      // Shrunk first, so that a full disk has room for the tail again.
      stream.Truncate(countedEnd_);
      stream.Write(foundTail_.data(), foundTail_.size());
      WriteHeaderBytes(0, foundHeader_, sizeof foundHeader_);
      end_ = countedEnd_;
      recordCount_ = static_cast<int32_t>(LoadLE32(foundHeader_ + dbf::kHeaderRecordCountAt));
      touched_ = false;
      return true;
    } catch (const EWriteError&) {
      // Tried again: a passing failure goes at a later try.
    }
  }
  return false;
}

void TMyDBF::CloseAppend() {
  TFirstFailure steps;
  if (!appendFailed_ && matched_) {
    appendFailed_ = !steps.Attempt([this] {
      FlushRecords();
      touched_ = true;
      OutputFile& stream = AtEnd();
      stream.Write(&dbf::kEndOfFile, sizeof dbf::kEndOfFile);
      // The file ends with one 0x1A, however long the tail it was found with.
      if (foundSize_ > stream.Position()) stream.Truncate(stream.Position());
      // Only now do the new records count; the rest of the header stays as it was found.
      uint8_t dateAndCount[dbf::kHeaderRecordCountAt + 4 - dbf::kHeaderYearAt];
      const platform::Date now = today_();
      dateAndCount[0] = static_cast<uint8_t>(now.Year - dbf::kHeaderYearBase);
      dateAndCount[1] = static_cast<uint8_t>(now.Month);
      dateAndCount[2] = static_cast<uint8_t>(now.Day);
      StoreLE32(dateAndCount + 3, static_cast<uint32_t>(recordCount_));
      // The memo file names its new memos before the table counts the records that refer to
      // them.
      if (memo_) memo_->Finish();
      WriteHeaderBytes(dbf::kHeaderYearAt, dateAndCount, sizeof dateAndCount);
      // A memo file that fails to close may have lost its new memos: the table goes back.
      if (memo_) memo_->Close();
    });
  }
  if (appendFailed_) {
    PutBack();
    if (memo_) memo_->PutBack();
  }
  steps.Attempt([this] {
    if (memo_) memo_->Close();
  });
  memo_.reset();
  steps.Attempt([this] {
    if (stream_) stream_->Close();
  });
  stream_.reset();
  steps.Rethrow();
}

OutputFile& TMyDBF::OpenStream() const {
  if (!stream_) throw EWriteError();  // written after the release
  return *stream_;
}

OutputFile& TMyDBF::AtEnd() {
  OutputFile& stream = OpenStream();
  if (stream.Position() != end_) stream.Seek(end_);
  return stream;
}

void TMyDBF::Cut(int64_t position) {
  try {
    OpenStream().Truncate(position);
  } catch (const EWriteError&) {
    cutPending_ = true;
    throw;
  }
}

void TMyDBF::WriteWholeRecordsAndRethrow() {
  KeepRecordsWithWholeMemos();
  try {
    WriteRecords();
  } catch (const EWriteError&) {
    // The memo file's failure is the one to report.
  }
  throw;
}

void TMyDBF::FlushRecords() {
  if (pendingBytes_ == 0) return;
  if (memo_) {
    // The memos first: a record in the table always finds its memo whole.
    try {
      memo_->Flush();
    } catch (const EWriteError&) {
      WriteWholeRecordsAndRethrow();
    }
  }
  WriteRecords();
}

void TMyDBF::WriteRecords() {
  if (pendingBytes_ == 0) return;
  touched_ = true;
  OutputFile& stream = AtEnd();
  try {
    stream.Write(buffer_.get(), pendingBytes_);
  } catch (const EWriteError&) {
    if (appending_) {
      // All or nothing: the release puts the file back; no cut to whole records here.
      appendFailed_ = true;
      pendingBytes_ = 0;
      pendingRecords_ = 0;
      throw;
    }
    // Keep only whole records, so that the file and the count in its header stay a valid table.
    const int64_t whole = (stream.Position() - end_) / recordSize_;
    recordCount_ -= pendingRecords_ - static_cast<int32_t>(whole);
    end_ += whole * recordSize_;
    RecordsWritten(static_cast<int32_t>(whole));
    if (memo_) RollBackMemos(memoEndInFile_);
    pendingBytes_ = 0;
    pendingRecords_ = 0;
    Cut(end_);
    throw;
  }
  end_ += static_cast<int64_t>(pendingBytes_);
  RecordsWritten(pendingRecords_);
  pendingBytes_ = 0;
  pendingRecords_ = 0;
}

void TMyDBF::RecordsWritten(int32_t count) {
  if (!memo_ || count == 0) return;
  const size_t last = static_cast<size_t>(count) - 1;
  lastMemoStartInFile_ = last > 0 ? pendingMemoEnds_[last - 1] : memoEndInFile_;
  memoEndInFile_ = pendingMemoEnds_[last];
}

void TMyDBF::NoteCountedMemos() {
  // Records are flushed before every count is written: the records in the file are recordCount_.
  if (!memo_ || pendingRecords_ != 0) return;
  if (LoadLE32(diskHeader_ + dbf::kHeaderRecordCountAt) != static_cast<uint32_t>(recordCount_))
    return;
  countedRecords_ = recordCount_;
  countedMemoEnd_ = memoEndInFile_;
  countedLastMemoStart_ = lastMemoStartInFile_;
}

void TMyDBF::RollBackMemos(uint32_t end) {
  if (end >= memo_->NextFree()) return;
  try {
    memo_->Rollback(end);
  } catch (const EWriteError&) {
    // The memo file's release cuts it again; the failure that made the cut is reported.
  }
}

void TMyDBF::KeepRecordsWithWholeMemos() {
  const uint32_t whole = memo_->Committed();
  int32_t kept = 0;
  while (kept < pendingRecords_ && pendingMemoEnds_[static_cast<size_t>(kept)] <= whole) ++kept;
  recordCount_ -= pendingRecords_ - kept;
  pendingRecords_ = kept;
  pendingBytes_ = static_cast<size_t>(kept) * static_cast<size_t>(recordSize_);
  RollBackMemos(kept > 0 ? pendingMemoEnds_[static_cast<size_t>(kept) - 1] : memoEndInFile_);
}

void TMyDBF::FlushFullBuffer() {
  FlushRecords();
  if (appending_) return;  // the count changes only once every record is in the file
  // Four bytes per buffer of 1 MiB; no flush to the disk, which a killed process does not
  // need (its writes are in the page cache) and which would cost the speed.
  uint8_t count[4];
  StoreLE32(count, static_cast<uint32_t>(recordCount_));
  try {
    WriteHeaderBytes(dbf::kHeaderRecordCountAt, count, sizeof count);
  } catch (const EWriteError&) {
    NoteCountedMemos();
    throw;
  }
  NoteCountedMemos();
  // The next flush returns to the end of the records (AtEnd).
}

void TMyDBF::WriteHeaderBytes(int at, const uint8_t* bytes, size_t size) {
  assert(at >= 0 && static_cast<size_t>(at) + size <= sizeof diskHeader_);
  OutputFile& stream = OpenStream();
  stream.Seek(at);
  try {
    stream.Write(bytes, size);
  } catch (const EWriteError&) {
    const int64_t reached =
        std::clamp<int64_t>(stream.Position() - at, 0, static_cast<int64_t>(size));
    std::memcpy(diskHeader_ + at, bytes, static_cast<size_t>(reached));
    throw;
  }
  std::memcpy(diskHeader_ + at, bytes, size);
}

void TMyDBF::WriteHeader(bool restore) {
  FlushRecords();  // the header must never count a record that is not in the file
  if (appending_) return;  // the header waits for the release (CloseAppend)
  OutputFile& stream = OpenStream();

  uint8_t header[dbf::kHeaderSize] = {};
  header[0] = memoFields_ ? dbf::kVersionWithMemo : dbf::kVersion;
  StoreLE32(header + dbf::kHeaderRecordCountAt, static_cast<uint32_t>(recordCount_));
  StoreLE16(header + dbf::kHeaderLengthAt,
            static_cast<uint32_t>(descriptorsSize_ + dbf::kHeaderSize + dbf::kTerminatorSize));
  StoreLE16(header + dbf::kHeaderRecordLengthAt, static_cast<uint32_t>(recordSize_));
  const platform::Date now = today_();
  header[dbf::kHeaderYearAt] = static_cast<uint8_t>(now.Year - dbf::kHeaderYearBase);
  header[dbf::kHeaderMonthAt] = static_cast<uint8_t>(now.Month);
  header[dbf::kHeaderDayAt] = static_cast<uint8_t>(now.Day);
  header[dbf::kHeaderLanguageDriverAt] = LanguageDriver;
  try {
    WriteHeaderBytes(0, header, sizeof header);
    NoteCountedMemos();
  } catch (const EWriteError&) {
    NoteCountedMemos();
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

int32_t TMyDBF::BuildStructure(std::vector<uint8_t>& descriptors,
                               std::vector<FieldSlot>& layout) const {
  // Both lengths are 16-bit numbers in the header: refuse what it cannot describe.
  const int count = Fields.Count();
  int64_t recordSize = dbf::kDeletionFlagSize;
  for (int i = 0; i < count; ++i) recordSize += Fields.Items(i).Width();
  const int64_t descriptorsSize = static_cast<int64_t>(dbf::kDescriptorSize) * count;
  if (dbf::kHeaderSize + descriptorsSize + dbf::kTerminatorSize > dbf::kMaxHeaderLength ||
      recordSize > dbf::kMaxRecordSize)
    throw Exception("Too many fields or record too long");

  descriptors.assign(static_cast<size_t>(descriptorsSize) + dbf::kTerminatorSize, 0);
  layout.clear();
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
  return displacement;
}

void TMyDBF::WriteStructure() {
  assert(recordCount_ == 0 && "a structure is written before any record");
  // A table found in the file keeps its structure (MatchStructure).
  if (appending_) throw Exception("Structure of an existing table cannot be rewritten");
  std::vector<uint8_t> descriptors;
  std::vector<FieldSlot> layout;
  const int32_t displacement = BuildStructure(descriptors, layout);
  const int64_t descriptorsSize = static_cast<int64_t>(descriptors.size()) - dbf::kTerminatorSize;

  bool memoFields = false;
  for (const FieldSlot& slot : layout) memoFields = memoFields || slot.field->Type().usesMemoFile;
  if (memoFields && !memo_) {
    memo_ = std::make_unique<TMyMemoFile>(MemoFileName(FileName), open_);
    pendingMemoEnds_.resize(kMostRecordsWithMemos);
  }

  const int32_t previousDescriptorsSize = descriptorsSize_;
  const int32_t previousRecordSize = recordSize_;
  const int64_t previousEnd = end_;
  const bool previousMemoFields = memoFields_;
  memoFields_ = memoFields;
  try {
    WriteHeader(false);
    OpenStream().Write(descriptors.data(), descriptors.size());
    descriptorsSize_ = static_cast<int32_t>(descriptorsSize);
    recordSize_ = displacement;
    end_ = dbf::kHeaderSize + static_cast<int64_t>(descriptors.size());
    WriteHeader(true);
  } catch (const EWriteError&) {
    writeFailed_ = true;
    memoFields_ = previousMemoFields;
    RestoreStructure(previousDescriptorsSize, previousRecordSize, previousEnd);
    throw;
  }
  encoder_ = TRecordEncoder(Fields, std::move(layout), displacement, EmptyFill, today_);
}

void TMyDBF::RestoreStructure(int32_t descriptorsSize, int32_t recordSize, int64_t end) {
  assert(recordCount_ == 0 && pendingBytes_ == 0);
  descriptorsSize_ = descriptorsSize;
  recordSize_ = recordSize;
  end_ = end;
  try {
    // The new descriptors began where the old terminator stood: it goes back there before the
    // cut, so that a second failure leaves bytes after the table, never a zero in its place
    // (the terminator is tried twice, the cut is tried again at the release). A writer without
    // a structure keeps the bare header.
    OutputFile& stream = OpenStream();
    if (end > dbf::kHeaderSize) {
      auto terminate = [&stream, end] {
        stream.Seek(end - dbf::kTerminatorSize);
        stream.Write(&dbf::kTerminator, dbf::kTerminatorSize);
      };
      try {
        terminate();
      } catch (const EWriteError&) {
        terminate();
      }
    }
    Cut(end);
    WriteHeader(true);
  } catch (const EWriteError&) {
    // The release tries the header and the end once more, and the cut.
    cutPending_ = true;
  }
}

void TMyDBF::CutToCountedRecords() {
  assert(pendingBytes_ == 0);
  if (recordSize_ < dbf::kDeletionFlagSize) return;  // no records without a structure
  const int64_t headerLength = dbf::kHeaderSize + descriptorsSize_ + dbf::kTerminatorSize;
  const uint32_t counted = LoadLE32(diskHeader_ + dbf::kHeaderRecordCountAt);
  if (LoadLE16(diskHeader_ + dbf::kHeaderLengthAt) != static_cast<uint32_t>(headerLength) ||
      LoadLE16(diskHeader_ + dbf::kHeaderRecordLengthAt) != static_cast<uint32_t>(recordSize_) ||
      counted >= static_cast<uint32_t>(recordCount_))
    return;
  recordCount_ = static_cast<int32_t>(counted);
  end_ = headerLength + static_cast<int64_t>(counted) * recordSize_;
  // The memo file goes back to the memos of the counted records, when they are known (a count
  // that a failed write left half-written names records whose memo ends were never noted).
  if (memo_ && recordCount_ == countedRecords_) {
    RollBackMemos(countedMemoEnd_);
    memoEndInFile_ = countedMemoEnd_;
    lastMemoStartInFile_ = countedLastMemoStart_;
  }
  Cut(end_);
}

void TMyDBF::DropLastRecord() {
  assert(pendingRecords_ > 0 && recordCount_ > 0);
  pendingBytes_ -= static_cast<size_t>(recordSize_);
  --pendingRecords_;
  --recordCount_;
}

void TMyDBF::AppendRecord(const TTaggedList& values, bool flush) {
  AppendValues(values.Entries(), flush);
}

void TMyDBF::AppendRecord(std::span<const TValue> values, bool flush) { AppendValues(values, flush); }

template <class Values>
void TMyDBF::AppendValues(const Values& values, bool flush) {
  Notes.clear();
  Unwarned.clear();
  AppendPlaced(
      [this, &values](char* record) {
        encoder_.SetFill(EmptyFill);  // the fill may have changed since the structure was written
        if (!memo_) {
          encoder_.Encode(record, values, nullptr, Notes, Unwarned);
          return;
        }
        StoreMemos([&] { encoder_.Encode(record, values, memo_.get(), Notes, Unwarned); });
      },
      flush);
}

template <class Store>
void TMyDBF::StoreMemos(const Store& store) {
  const uint32_t memoStart = memo_->NextFree();
  try {
    store();
  } catch (const EWriteError&) {
    // Memos gathered for earlier records may be lost with this record's.
    WriteWholeRecordsAndRethrow();
  } catch (...) {
    RollBackMemos(memoStart);  // the record does not count: neither do its memos
    throw;
  }
  pendingMemoEnds_[static_cast<size_t>(pendingRecords_)] = memo_->NextFree();
}

void TMyDBF::AppendEncodedRecord(std::span<const char> record, const TKeptMemos& memos) {
  assert((memo_ || memos.Count() == 0) && "memos need the memo file");
  assert(static_cast<int32_t>(record.size()) == recordSize_ || recordSize_ < 1 ||
         recordSize_ > dbf::kMaxRecordSize);
  Notes.clear();
  Unwarned.clear();
  AppendPlaced(
      [this, record, &memos](char* to) {
        std::memcpy(to, record.data(), record.size());
        if (memo_) StoreMemos([&] { PlaceKeptMemos(to, memos); });
      },
      false);
}

void TMyDBF::PlaceKeptMemos(char* record, const TKeptMemos& memos) {
  // Every text reaches the file, as when the record is encoded here: a field given two values
  // names the later one's memo, and the earlier one's stays in the file.
  keptMemoBlocks_.resize(memos.Count());
  for (size_t i = 0; i < memos.Count(); ++i) keptMemoBlocks_[i] = memo_->Append(memos.Text(i));
  for (const int32_t offset : encoder_.MemoOffsets()) {
    char* field = record + dbf::kDeletionFlagSize + offset;
    if (const std::optional<uint32_t> kept = MemoNumberIn(field)) {
      assert(*kept < keptMemoBlocks_.size());
      PutMemoNumber(field, keptMemoBlocks_[*kept]);
    }
  }
}

void TMyDBF::AppendEncodedRecords(std::span<const char> records) {
  const auto size = static_cast<size_t>(recordSize_);
  assert(size > 0 && records.size() % size == 0);
  while (!records.empty()) {
    // Each record that meets a limit or a full buffer goes the one-record way, which decides
    // what happens there; those after it that fit the buffer are copied with it.
    AppendEncodedRecord(records.first(size));
    records = records.subspan(size);
    const size_t fitting = std::min({(dbf::kWriteBufferSize - pendingBytes_) / size,
                                     records.size() / size,
                                     static_cast<size_t>(dbf::kMaxRecordCount - recordCount_)});
    std::memcpy(buffer_.get() + pendingBytes_, records.data(), fitting * size);
    // Without memos of their own, they leave the memo file where it stands, as its rollbacks
    // must know.
    if (memo_)
      std::fill_n(pendingMemoEnds_.begin() + pendingRecords_, fitting, memo_->NextFree());
    pendingBytes_ += fitting * size;
    pendingRecords_ += static_cast<int32_t>(fitting);
    recordCount_ += static_cast<int32_t>(fitting);
    records = records.subspan(fitting * size);
  }
}

template <class Place>
void TMyDBF::AppendPlaced(const Place& place, bool flush) {
  try {
    if (recordSize_ > dbf::kMaxRecordSize)
      throw Exception("Critical! Internal buffer is too small!");
    if (recordSize_ < dbf::kDeletionFlagSize) throw Exception("No fields defined");
    if (recordCount_ >= dbf::kMaxRecordCount) throw Exception("Too many records");
    OpenStream();
    const size_t size = static_cast<size_t>(recordSize_);
    if (dbf::kWriteBufferSize - pendingBytes_ < size) FlushFullBuffer();

    // The record is assembled in place; it counts only once it is complete.
    place(buffer_.get() + pendingBytes_);
    pendingBytes_ += size;
    ++pendingRecords_;
    ++recordCount_;
  } catch (const EWriteError&) {
    throw;
  } catch (...) {
    // Whoever hears of the failure finds every counted record in the file; a writer that
    // appends puts the file back instead.
    if (!appending_) FlushRecords();
    throw;
  }
  if (flush) WriteHeader(true);
}

// A byte that failed for a passing reason goes in at a later try. A file that reached its
// size limit (or the disk's end) exactly at a record's end has no room for it: dropping that
// last record makes the room, so the file stays a valid table whose header counts what is in
// it. The first failure is reported either way.
void TMyDBF::WriteEndOfFile() {
  auto write = [this] { AtEnd().Write(&dbf::kEndOfFile, sizeof dbf::kEndOfFile); };
  try {
    write();
  } catch (const EWriteError&) {
    for (int tries = 2;; ++tries) {
      try {
        write();
        break;
      } catch (const EWriteError& again) {
        if (again.FileFull() && recordCount_ > 0 && recordSize_ >= dbf::kDeletionFlagSize) {
          end_ -= recordSize_;
          --recordCount_;
          if (memo_) {
            RollBackMemos(lastMemoStartInFile_);
            memoEndInFile_ = lastMemoStartInFile_;
          }
          Cut(end_);
          WriteHeader(true);
          write();
          break;
        }
        if (tries == kEndOfFileTries) throw;
      }
    }
    throw;
  }
}

void TMyDBF::Close() {
  if (!stream_) return;
  if (appending_) {
    CloseAppend();
    return;
  }
  // The file is completed even after a failed write, so it stays a valid table.
  TFirstFailure steps;
  steps.Attempt([this] { FlushRecords(); });
  // A header that failed once is written again: the records before it must be counted. When
  // it fails twice, the file goes back to the records the header in it counts.
  if (!steps.Attempt([this] { WriteHeader(true); }) &&
      !steps.Attempt([this] { WriteHeader(true); }))
    steps.Attempt([this] { CutToCountedRecords(); });
  if (steps.Attempt([this] { WriteEndOfFile(); }) && cutPending_)
    steps.Attempt([this] { OpenStream().Truncate(end_ + sizeof dbf::kEndOfFile); });
  if (steps.Failed()) writeFailed_ = true;
  // No reader opens a file without a field; one that failed to get its first field goes, as a
  // run that fails before creating the file leaves none. (Without a failure, the bare header is
  // what the caller asked for.)
  if (writeFailed_ && descriptorsSize_ == 0) {
    steps.Attempt([this] { stream_->Discard(); });
    if (memo_) steps.Attempt([this] { memo_->Discard(); });
  } else {
    steps.Attempt([this] { stream_->Close(); });
    if (memo_) steps.Attempt([this] { memo_->Close(); });
  }
  stream_.reset();
  steps.Rethrow();
}

}  // namespace velkorin
