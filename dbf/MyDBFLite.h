// The DBF writer: field definitions, the dBASE III file layout (version 0x03, no memo file) and
// record encoding with date parsing. All multi-byte integers in the file are little-endian.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Platform.h"
#include "tables/TaggedList.h"

namespace velkorin {

namespace dbf {
inline constexpr int kHeaderSize = 32;
inline constexpr int kDescriptorSize = 32;
inline constexpr int kFieldNameSize = 11;   // 10 characters and a terminating zero
inline constexpr int kMaxFieldNameLength = 10;
inline constexpr uint8_t kVersion = 0x03;
inline constexpr uint8_t kTerminator = 0x0D;
inline constexpr uint8_t kEndOfFile = 0x1A;
inline constexpr uint8_t kNotDeleted = 0x00;
inline constexpr int kDateWidth = 8;
inline constexpr int kMaxRecordSize = 65535;  // the record buffer holds 65,536 bytes
inline constexpr char kInvalidDate[] = "19000000";
}  // namespace dbf

// The current local date; injectable so that tests can fix "today".
using TodayFunction = platform::Date (*)();

class TMyDBFField {
 public:
  // Raises "Too long field name: " + name or the type error; no definition exists otherwise.
  TMyDBFField(std::string_view name, char type, uint8_t size);
  virtual ~TMyDBFField() = default;

  // Bytes the field takes in a record: the size for "C", 8 for "D".
  int Width() const;
  // Clears the field's Width() bytes at destination and copies the value's first bytes there.
  void PutValue(char* destination, std::string_view value) const;

  std::string FieldName;
  char FieldType;
  uint8_t FieldSize;
};

class TMyDbfFieldsList {
 public:
  // Checks duplicates (ASCII case-insensitive), the name and the type, in that order; appends.
  TMyDBFField& Add(std::string_view name, char type, uint8_t size);
  // The first definition whose name matches without regard to ASCII case, or nullptr.
  TMyDBFField* Find(std::string_view name) const;
  // Sum of the widths before index; EListError when index > Count().
  int FieldOffset(int index) const;
  int Count() const { return static_cast<int>(items_.size()); }
  // EListError outside 0..Count()-1.
  TMyDBFField& Items(int index) const;

 private:
  std::vector<std::unique_ptr<TMyDBFField>> items_;
};

// Parses a date written DD.MM.YYYY, YYYY.MM.DD (with ".", "/" or "-") or YYYYMMDD; a part that
// is not a number is taken from today. Raises Exception or EConvertError when it is no date.
platform::Date ParseDate(std::string_view text, TodayFunction today);

class TMyDBF {
 public:
  // Creates or truncates the file; raises "Unable to create DBF file" with nothing written.
  explicit TMyDBF(std::string fileName, TodayFunction today = platform::LocalDate);
  // Releases as Close() does, swallowing a failure (Close() first to see it).
  virtual ~TMyDBF();
  TMyDBF(const TMyDBF&) = delete;
  TMyDBF& operator=(const TMyDBF&) = delete;

  // Rewrites the 32-byte header; with restore, returns to the previous position.
  void WriteHeader(bool restore);
  // Writes header, descriptors and terminator from offset 0; leaves the position behind them.
  // Precondition: no record appended yet.
  void WriteStructure();
  // Encodes the values (tag = field index, negative tags skipped) as one record and appends it.
  void AppendRecord(const TTaggedList& values, bool flush);
  // The release: final header, the end-of-file byte, file closed. Raises a write failure;
  // afterwards the file is closed either way. Does nothing the second time.
  void Close();

  std::string FileName;
  TMyDbfFieldsList Fields;
  int32_t RecordCount = 0;
  int32_t DescriptorsSize = 0;
  int32_t RecordSize = 0;
  std::unique_ptr<platform::OutputFile> Stream;

 private:
  TodayFunction today_;
};

}  // namespace velkorin
