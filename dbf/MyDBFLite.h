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
#include "dbf/MemoFile.h"
#include "dbf/MemoValue.h"
#include "dbf/RecordEncoder.h"
#include "dbf/ValuePlacement.h"
#include "io/OutputFile.h"
#include "platform/Platform.h"
#include "tables/TaggedList.h"

namespace velkorin {

namespace dbf {
// Records are gathered here and reach the file in large writes, each followed by the header's
// record count: the larger the buffer, the fewer of those small writes.
inline constexpr size_t kWriteBufferSize = 1024 * 1024;
static_assert(kWriteBufferSize >= kMaxRecordSize, "a whole record must fit the write buffer");
}  // namespace dbf

// Chooses the writer that extends the table in a file (see TMyDBF's constructors).
struct TAppendToTable {};
inline constexpr TAppendToTable kAppendToTable{};

// A table with M fields has its memo file beside it (MemoFileName of the table's name), made
// through the same opener when the structure first gets such a field. The two stay consistent
// at every failure: a record counts only once its memos are whole, records reach the table only
// after their memos reached the memo file, and the memo file's header names the block after
// the memos of the table's records.
class TMyDBF {
 public:
  // Creates or truncates the file through open (the host's file unless a test gives another),
  // which holds it locked; raises "Unable to create DBF file" with nothing written, or "DBF file
  // is in use: " + fileName when another writer holds it (the old file untouched).
  explicit TMyDBF(std::string fileName, TodayFunction today = platform::LocalDate,
                  OutputOpener open = platform::OpenOutputFile);
  // Extends the dBASE III table in the file: opens it through open, locked and as it is, and
  // reads its header and field descriptors (never its records). Raises as the other
  // constructor does, or "Not a dBASE III table: " + fileName for a file that is not one
  // (version 0x03, lengths that agree with its fields, as long as its counted records), the
  // file untouched. A table with memo fields (version 0x83) is extended with its memo file
  // (MemoFileName of fileName), opened through open too, locked, from before either changes:
  // "Memo file not found: " + its name when there is none, "DBF file is in use: " + its name
  // when another writer holds it, "Not a dBASE III table: " + fileName when it is no memo file
  // (see dbf::memo::ReadFound); both files untouched. Then: the fields are defined in Fields,
  // MatchStructure(), records appended, Close() or Abandon(). All or nothing: the header's count
  // and date (and the memo file's next free block) are rewritten only when Close() has written
  // every record and memo; any failure puts both files back byte for byte.
  TMyDBF(std::string fileName, TAppendToTable, TodayFunction today = platform::LocalDate,
         OutputOpener open = platform::OpenExistingOutputFile);
  // Releases as Close() does (a writer that appends puts the file back instead), swallowing a
  // failure (Close() first to see it).
  virtual ~TMyDBF();
  TMyDBF(const TMyDBF&) = delete;
  TMyDBF& operator=(const TMyDBF&) = delete;

  // Hands the gathered records to the file, then rewrites the 32-byte header; with restore,
  // the position returns to the end of the valid data, and so it does when the write fails.
  void WriteHeader(bool restore);
  // Writes header, descriptors and terminator from offset 0; leaves the position behind them.
  // Refuses, before writing, what the 16-bit header lengths cannot describe (more than 2046
  // fields, records over 65,535 bytes). The first structure with an M field creates (or
  // replaces) the memo file: "Unable to create DBT file" when it cannot, EWriteError when its
  // header cannot be written. A failed write cuts the file back to the structure
  // before (or to the bare header) and raises EWriteError. Precondition: no record appended yet.
  void WriteStructure();
  // Encodes the values (tag = field index, negative tags skipped) as one record and appends it.
  // Records are gathered in a buffer and reach the file when it fills, at every header rewrite
  // (flush included) and before any failure is raised. When a full buffer reaches the file, the
  // header's record count is rewritten to count it, so a run killed part-way leaves a table of
  // what it wrote. A failed write leaves only whole records in the file, RecordCount() counting
  // exactly those, and raises EWriteError. A record whose memos cannot all be stored (a failed
  // write, "Memo file too large") is not counted, and leaves no memo behind.
  // Refuses: "No fields defined" before WriteStructure, "Too many records" past 2^31 - 1.
  // Afterwards Notes lists the values it could not store as they were.
  void AppendRecord(const TTaggedList& values, bool flush);
  // The same for values that live elsewhere (the record loop's pieces of the input line).
  using TValue = TRecordValue;
  void AppendRecord(std::span<const TValue> values, bool flush);
  // Appends a record that Encoder() (or a copy of it) encoded, as AppendRecord does without
  // flush; Notes and Unwarned are emptied (the encoding gave them). The memos the encoding kept
  // aside reach the memo file now, in their order, and the record's M fields get their first
  // blocks in place of the stand-ins, with AppendRecord's rollbacks when they cannot all be
  // stored. Precondition: record is RecordSize() bytes; memos are none without an M field.
  void AppendEncodedRecord(std::span<const char> record, const TKeptMemos& memos = {});
  // The same for records one after the other (a whole number of RecordSize() bytes) that kept
  // no memos aside, with the same writes and the same failures, at the same record, as one call
  // for each of them.
  void AppendEncodedRecords(std::span<const char> records);
  // What places the values of AppendRecord: a copy encodes records as the writer would, apart
  // from the writer, with the fill the structure was written with.
  const TRecordEncoder& Encoder() const { return encoder_; }
  // The release: remaining records, final header, the end-of-file byte right behind the valid
  // data, file closed; done also after a failed write, so the file stays a valid table: a header
  // that cannot be rewritten twice has the file cut back to the records it counts. A file that
  // never got a field because a write failed is removed, as no reader opens it. Raises the first
  // failure, a failed close included (EWriteError); afterwards the file is closed either way.
  // The memo file is released last (and removed with a table that is). Does nothing the second
  // time.
  void Close();
  // For a writer that appends: checks Fields against the table's fields (the same count, then
  // for each the same name, without regard to ASCII case, type, width and decimals) and takes
  // the table's structure as the written one; appending starts right after the counted records.
  // Raises "Structure does not match DBF file: field count" or "...: field N" (N from 1),
  // "Not a dBASE III table: " + FileName when a field of the table needs a memo file that the
  // table's version byte does not announce, and
  // "Code page of DBF file differs: " + FileName when LanguageDriver and the table's byte 29 are
  // both set and differ; the file is then released untouched. Precondition: appending.
  void MatchStructure();
  // The run failed: a writer that appends puts the file back as it found it (length, bytes
  // after the counted records, header; the memo file's length, bytes from its next free block
  // on, and next free number) and closes both, raising nothing; a writer that creates
  // keeps its file for Close() to complete, as a failed run's table holds what it got.
  void Abandon() noexcept;
  // Whether this writer extends a table that was in the file.
  bool Appending() const { return appending_; }

  // Records appended: those in the file and those still gathered.
  int32_t RecordCount() const { return recordCount_; }
  // Bytes of the field descriptors of the written structure, without the terminator.
  int32_t DescriptorsSize() const { return descriptorsSize_; }
  // Bytes of one record of the written structure, deletion flag included; 0 before any.
  int32_t RecordSize() const { return recordSize_; }
  // The open file, or nullptr once released.
  const OutputFile* Stream() const { return stream_.get(); }
  // The memo file, or nullptr while the structure has no M field.
  const TMemoFile* Memo() const { return memo_.get(); }

  std::string FileName;
  TMyDbfFieldsList Fields;
  uint8_t LanguageDriver = 0;  // header byte 29; 0 leaves the code page unmarked
  // How records write what is empty. Precondition: set before WriteStructure.
  TEmptyFill EmptyFill = TEmptyFill::Zeros;
  // The values the last AppendRecord could not store as they were, one per field at most (the
  // value that the record holds), in field order. Emptied by every AppendRecord.
  std::vector<TValueNote> Notes;
  // The losses of the last AppendRecord that no warning names (TextCut, a date not read under
  // zeros as NotADate, DatePartsFromToday), one per field at most, in the order placed.
  // Emptied by every AppendRecord.
  std::vector<TValueNote> Unwarned;

  // Takes back the record the last AppendRecord (without flush) appended, as if it never was.
  // Precondition: that record is still gathered (RecordCount() > 0 and no header rewrite since).
  void DropLastRecord();

 private:
  // Tests set the counters to states that only billions of records or a bypassed
  // WriteStructure reach.
  friend struct TMyDBFTestAccess;

  using FieldSlot = TRecordEncoder::FieldSlot;
  template <class Values>
  void AppendValues(const Values& values, bool flush);
  // For a table with a memo file, inside the append of a record: store appends the record's
  // memos to it. Their end is noted for the record; when store raises, the memos go with the
  // record (after a failed write, with the gathered records whose memos are not whole).
  template <class Store>
  void StoreMemos(const Store& store);
  // Appends memos to the memo file and writes their first blocks over the stand-ins in the M
  // fields of record (RecordSize() bytes).
  void PlaceKeptMemos(char* record, const TKeptMemos& memos);
  // The checks and the buffer of every append: place writes the record's RecordSize() bytes at
  // the address it is given; the record counts once it returns.
  template <class Place>
  void AppendPlaced(const Place& place, bool flush);
  // Hands the gathered records to the file, their memos first; on a failed write, rolls back to
  // the last whole record whose memos are whole and raises EWriteError.
  void FlushRecords();
  // Writes the gathered records (their memos in the memo file already); on a failed write,
  // keeps the whole records, the memo file cut back to their memos, and raises EWriteError.
  void WriteRecords();
  // After the memo file lost memos to a failed write: forgets the gathered records that refer
  // to memos past its whole ones, and the memos of those records.
  void KeepRecordsWithWholeMemos();
  // In the handler of the memo file's failed write: writes the gathered records whose memos are
  // whole (KeepRecordsWithWholeMemos), then raises the memo file's failure again.
  [[noreturn]] void WriteWholeRecordsAndRethrow();
  // The memo file back to the block end; a failure is left for its release to mend.
  void RollBackMemos(uint32_t end);
  // The first count gathered records reached the file: their memos are the file's.
  void RecordsWritten(int32_t count);
  // After a header write: when the file's count is the records in the file, their memo ends
  // are the counted ones.
  void NoteCountedMemos();
  // FlushRecords for a full buffer, then the header's record count rewritten to count what
  // reached the file (the records first, so the count never runs ahead of them).
  void FlushFullBuffer();
  // Writes bytes into the header at offset at, keeping diskHeader_ what the file holds, the
  // bytes of a failed write that reached it included.
  void WriteHeaderBytes(int at, const uint8_t* bytes, size_t size);
  // Writes 0x1A at the end of the valid data, a failed byte up to twice more; only when the
  // file cannot grow by it does the last record give way to it.
  void WriteEndOfFile();
  // Puts the members and the file back to the structure of the lengths given, which ended at
  // end; a failure on the way is swallowed (the one that made the cut is reported).
  // Precondition: no record in the file or gathered.
  void RestoreStructure(int32_t descriptorsSize, int32_t recordSize, int64_t end);
  // For a header that could not be rewritten: cuts the file back to the records the header in
  // the file counts, when it describes the written structure and counts fewer than there are.
  // Precondition: nothing gathered.
  void CutToCountedRecords();
  // Cuts the file at position; a failure is remembered, so the release cuts once more.
  void Cut(int64_t position);
  // The refusal of a file that is no table this writer extends.
  std::string NotATable() const;
  // Reads the found table's header and descriptors (the append constructor's check).
  void ReadTable();
  // For a found table with memo fields: opens its memo file (MemoFileName of FileName) through
  // open_, locked, and reads its header into memo_; refuses the table ("Memo file not found: ",
  // "DBF file is in use: " + the memo file's name, "Not a dBASE III table: " + FileName for
  // what is no memo file) with both files untouched.
  void ReadMemoFile();
  // Opens name through open_, holding its lock; raises "DBF file is in use: " + name when another
  // writer holds it, Exception missing (unless empty) when there is no such file, and Exception
  // cannot when it cannot be opened otherwise.
  std::unique_ptr<OutputFile> OpenLocked(const std::string& name, const std::string& cannot,
                                         const std::string& missing = {}) const;
  // Builds the descriptors (terminator included) and the layout of Fields; answers the record
  // size. Raises "Too many fields or record too long" past the header's 16-bit lengths.
  int32_t BuildStructure(std::vector<uint8_t>& descriptors, std::vector<FieldSlot>& layout) const;
  // Closes the file without having changed it, the run ending with message.
  [[noreturn]] void RefuseTable(const std::string& message);
  // Close() for a writer that appends: the records, the end byte, then count and date; or the
  // file put back when anything failed.
  void CloseAppend();
  // Puts the file back as found, tried a few times; false when it could not be done.
  bool PutBack();
  OutputFile& OpenStream() const;
  // The open stream, positioned at the end of the valid data.
  OutputFile& AtEnd();

  std::unique_ptr<OutputFile> stream_;
  OutputOpener open_;
  std::unique_ptr<TMyMemoFile> memo_;
  bool memoFields_ = false;  // the written structure has an M field: the version byte says so
  // For each gathered record, the memo file's next free block after its memos.
  std::vector<uint32_t> pendingMemoEnds_;
  std::vector<uint32_t> keptMemoBlocks_;  // PlaceKeptMemos's, kept from record to record
  uint32_t memoEndInFile_ = dbf::memo::kFirstMemoBlock;  // after the memos of the file's records
  uint32_t lastMemoStartInFile_ = dbf::memo::kFirstMemoBlock;  // where the last one's begin
  // The same two for the records that the count in the file's header counts (countedRecords_),
  // for a release that cuts the table back to them.
  int32_t countedRecords_ = 0;
  uint32_t countedMemoEnd_ = dbf::memo::kFirstMemoBlock;
  uint32_t countedLastMemoStart_ = dbf::memo::kFirstMemoBlock;
  int32_t recordCount_ = 0;
  int32_t descriptorsSize_ = 0;
  int32_t recordSize_ = 0;
  // The header as the file holds it, as far as this writer wrote it: what a reader would count.
  uint8_t diskHeader_[dbf::kHeaderSize] = {};
  bool writeFailed_ = false;  // a structure or the release could not be written whole
  bool cutPending_ = false;   // a cut failed: bytes past the valid data may be in the file
  TodayFunction today_;
  TRecordEncoder encoder_;  // for the written structure
  // kWriteBufferSize bytes, left unset: each page is first touched when records reach it, by
  // whichever thread commits them, not all at once before the first record.
  std::unique_ptr<char[]> buffer_;
  size_t pendingBytes_ = 0;
  int32_t pendingRecords_ = 0;
  // Where the valid data ends: the header, the last structure written whole (descriptors and
  // terminator) and the records handed to the file. Appending starts here, whatever the
  // stream's position; the bare header of a writer without a structure ends at 32.
  int64_t end_ = dbf::kHeaderSize;

  // Appending to a table found in the file: what it held, to put back on a failure.
  bool appending_ = false;
  bool matched_ = false;        // MatchStructure() succeeded
  bool touched_ = false;        // a byte of the file may have changed
  bool appendFailed_ = false;   // a write failed or the run was abandoned: the file goes back
  uint8_t foundHeader_[dbf::kHeaderSize] = {};
  std::vector<uint8_t> foundDescriptors_;  // without the terminator
  int64_t foundSize_ = 0;
  int64_t countedEnd_ = 0;  // where the counted records end
  std::string foundTail_;   // the bytes after the counted records (a 0x1A, a crashed tail)
};

}  // namespace velkorin
