#include "dbf/MyDBFLite.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cstring>
#include <exception>
#include <utility>

#include "dbf/LogicalValue.h"
#include "dbf/NumericValue.h"
#include "io/Errors.h"
#include "tables/MyStrings.h"

namespace velkorin {
namespace {

// Date texts: YYYYMMDD without a separator; DD.MM.YYYY or YYYY.MM.DD with one.
constexpr char kDateSeparators[] = {'.', '/', '-'};  // in order of preference
constexpr size_t kCompactDateLength = 8;
constexpr size_t kSeparatedDateLength = 10;
constexpr size_t kYearDigits = 4;
constexpr size_t kMonthDigits = 2;
constexpr size_t kDayDigits = 2;
constexpr int kMinYear = 1;
constexpr int kMaxYear = 9999;
constexpr int kMonthsPerYear = 12;
constexpr int kFebruary = 2;
constexpr int kDaysInMonth[kMonthsPerYear] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

// Where the parts start in each form (from 0). The first separator's place picks the form;
// the second separator's place is never looked at.
struct DateLayout {
  size_t yearAt;
  size_t monthAt;
  size_t dayAt;
};
constexpr DateLayout kCompactLayout = {0, 4, 6};
constexpr size_t kDayFirstSeparatorAt = 2;
constexpr DateLayout kDayFirstLayout = {6, 3, 0};
constexpr size_t kYearFirstSeparatorAt = 4;
constexpr DateLayout kYearFirstLayout = {0, 5, 8};

enum class DateResult { Ok, BadFormat, BadDate };

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

bool IsValidDate(int year, int month, int day) {
  if (year < kMinYear || year > kMaxYear || month < 1 || month > kMonthsPerYear || day < 1)
    return false;
  int days = kDaysInMonth[month - 1];
  if (month == kFebruary && IsLeapYear(year)) ++days;
  return day <= days;
}

bool IsDateSeparator(char c) {
  return std::find(std::begin(kDateSeparators), std::end(kDateSeparators), c) !=
         std::end(kDateSeparators);
}

// The usual dates: plain digits, and the same separator in both places. Then the separator at
// the first place is the only one in the text, so the general search would pick the same form.
// The layout of such a text, or nullptr for any other text.
const DateLayout* UsualDateLayout(std::string_view text) {
  constexpr size_t kWord = 8;
  constexpr uint64_t kOnes = 0x0101010101010101ULL;
  if (text.size() != kSeparatedDateLength) return nullptr;
  size_t first;  // the separators' places: first and first + 3
  const DateLayout* layout;
  if (const char c = text[kDayFirstSeparatorAt];
      IsDateSeparator(c) && text[kDayFirstSeparatorAt + 1 + kMonthDigits] == c) {
    first = kDayFirstSeparatorAt;
    layout = &kDayFirstLayout;
  } else if (const char d = text[kYearFirstSeparatorAt];
             IsDateSeparator(d) && text[kYearFirstSeparatorAt + 1 + kMonthDigits] == d) {
    first = kYearFirstSeparatorAt;
    layout = &kYearFirstLayout;
  } else {
    return nullptr;
  }
  // Every other byte must be a digit: the first eight bytes are tested in one word with the
  // separators taken as '0', the last two on their own. A digit is 0x30 to 0x39: its high half
  // is 3, and stays 3 with 6 added.
  auto byteAt = [](size_t k) {
    const size_t shift = std::endian::native == std::endian::little ? 8 * k : 8 * (kWord - 1 - k);
    return uint64_t{0xFF} << shift;
  };
  const uint64_t separators = byteAt(first) | byteAt(first + 1 + kMonthDigits);
  uint64_t head;
  std::memcpy(&head, text.data(), kWord);
  head = (head & ~separators) | (kOnes * '0' & separators);
  constexpr uint64_t kHighHalves = kOnes * 0xF0;
  constexpr uint64_t kThrees = kOnes * 0x30;
  if ((head & kHighHalves) != kThrees || ((head + kOnes * 6) & kHighHalves) != kThrees)
    return nullptr;
  if (!IsDigit(text[kWord]) || !IsDigit(text[kWord + 1])) return nullptr;
  return layout;
}

// A part of a usual date: plain digits.
int DigitsValue(std::string_view text, size_t at, size_t length) {
  int value = 0;
  for (size_t i = at; i < at + length; ++i) value = value * 10 + (text[i] - '0');
  return value;
}

// Whether a usual date is a day of the calendar; the year is read only when it matters (year
// 0000, and 29 February).
bool IsValidUsualDate(std::string_view text, const DateLayout& layout) {
  const int month = DigitsValue(text, layout.monthAt, kMonthDigits);
  const int day = DigitsValue(text, layout.dayAt, kDayDigits);
  if (month < 1 || month > kMonthsPerYear || day < 1 || day > kDaysInMonth[month - 1] + 1)
    return false;
  if (text.substr(layout.yearAt, kYearDigits) == "0000") return false;
  if (day <= kDaysInMonth[month - 1]) return true;
  return month == kFebruary && IsLeapYear(DigitsValue(text, layout.yearAt, kYearDigits));
}

// The parsing itself, without exceptions: the record loop meets bad dates often and only wants
// to know that the date failed.
DateResult TryParseDate(std::string_view text, TodayFunction today, platform::Date& date) {
  // Every form has 8 or 10 characters, so a text of another length fails whatever it holds.
  if (text.size() != kCompactDateLength && text.size() != kSeparatedDateLength)
    return DateResult::BadFormat;
  if (const DateLayout* layout = UsualDateLayout(text)) {
    const int year = DigitsValue(text, layout->yearAt, kYearDigits);
    const int month = DigitsValue(text, layout->monthAt, kMonthDigits);
    const int day = DigitsValue(text, layout->dayAt, kDayDigits);
    if (!IsValidDate(year, month, day)) return DateResult::BadDate;
    date = platform::Date{year, month, day};
    return DateResult::Ok;
  }
  // The most preferred separator in the text, at its first place.
  char separator = '\0';
  size_t at = std::string_view::npos;
  for (const char candidate : kDateSeparators) {
    at = FindByte(text, candidate, 0);
    if (at != std::string_view::npos) {
      separator = candidate;
      break;
    }
  }
  DateLayout layout;
  if (separator == '\0') {
    if (text.size() != kCompactDateLength) return DateResult::BadFormat;
    layout = kCompactLayout;
  } else {
    if (text.size() != kSeparatedDateLength) return DateResult::BadFormat;
    if (at == kDayFirstSeparatorAt) {
      layout = kDayFirstLayout;
    } else if (at == kYearFirstSeparatorAt) {
      layout = kYearFirstLayout;
    } else {
      return DateResult::BadFormat;
    }
  }

  // Asking for today is slow, so it happens only for a part that is not a number, and once.
  bool haveToday = false;
  platform::Date now{};
  auto part = [&](size_t from, size_t length, int platform::Date::*fromToday) {
    // Plain digits are the usual case; the general parser handles blanks, signs and hex.
    int digits = 0;
    size_t i = 0;
    for (; i < length && text[from + i] >= '0' && text[from + i] <= '9'; ++i)
      digits = digits * 10 + (text[from + i] - '0');
    if (i == length) return digits;
    int32_t value;
    if (TryStrToInt(text.substr(from, length), value)) return static_cast<int>(value);
    if (!haveToday) {
      now = today();
      haveToday = true;
    }
    return now.*fromToday;
  };
  int year = part(layout.yearAt, kYearDigits, &platform::Date::Year);
  int month = part(layout.monthAt, kMonthDigits, &platform::Date::Month);
  int day = part(layout.dayAt, kDayDigits, &platform::Date::Day);
  if (!IsValidDate(year, month, day)) return DateResult::BadDate;
  date = platform::Date{year, month, day};
  return DateResult::Ok;
}

// "00" to "99", two characters each: a date is written two digits at a time.
constexpr std::array<char, 200> kTwoDigits = [] {
  std::array<char, 200> digits{};
  for (size_t i = 0; i < 100; ++i) {
    digits[2 * i] = static_cast<char>('0' + i / 10);
    digits[2 * i + 1] = static_cast<char>('0' + i % 10);
  }
  return digits;
}();

// Writes value (0 to 99) as two digits.
void PutTwoDigits(char* out, int value) {
  std::memcpy(out, &kTwoDigits[2 * static_cast<size_t>(value)], 2);
}

char FillByte(TEmptyFill fill) { return fill == TEmptyFill::Blanks ? dbf::kBlank : '\0'; }

// The eight characters YYYYMMDD for a date text, or the fixed fallback when it is no date.
// out: the kDateWidth bytes of the field. (Inline: the record assembly meets dates on most
// lines, and the parse is a quarter cheaper inlined there.)
inline std::optional<TValueProblem> EncodeDate(std::string_view text, TodayFunction today,
                                               TEmptyFill fill, char* out) {
  // A usual date is written with its own digits, which are already the ones to store.
  if (const DateLayout* layout = UsualDateLayout(text);
      layout != nullptr && IsValidUsualDate(text, *layout)) {
    std::memcpy(out, text.data() + layout->yearAt, kYearDigits);
    std::memcpy(out + kYearDigits, text.data() + layout->monthAt, kMonthDigits);
    std::memcpy(out + kYearDigits + kMonthDigits, text.data() + layout->dayAt, kDayDigits);
    return std::nullopt;
  }
  platform::Date date;
  if (TryParseDate(text, today, date) != DateResult::Ok) {
    if (fill == TEmptyFill::Zeros) {
      std::memcpy(out, dbf::kInvalidDate, dbf::kDateWidth);
      return std::nullopt;
    }
    // dBASE's empty date; since the text is lost, a text that was there is worth a warning.
    std::memset(out, dbf::kBlank, dbf::kDateWidth);
    if (TrimView(text).empty()) return std::nullopt;
    return TValueProblem::NotADate;
  }
  PutTwoDigits(out, date.Year / 100);  // a valid year has four digits at most
  PutTwoDigits(out + kYearDigits / 2, date.Year % 100);
  PutTwoDigits(out + kYearDigits, date.Month);
  PutTwoDigits(out + kYearDigits + kMonthDigits, date.Day);
  return std::nullopt;
}

void StoreLE16(uint8_t* at, uint32_t value) {
  at[0] = static_cast<uint8_t>(value);
  at[1] = static_cast<uint8_t>(value >> 8);
}

void StoreLE32(uint8_t* at, uint32_t value) {
  StoreLE16(at, value);
  StoreLE16(at + 2, value >> 16);
}

}  // namespace

// ---- field definitions ----

namespace {

// The placement of the types whose values are read as words: "N" and "L".
std::optional<TValueProblem> PlaceNumberOrLogical(const TMyDBFField& field, char* destination,
                                                  std::string_view value) {
  if (field.FieldType == dbf::kLogicalType) {
    if (PutLogical(destination, value)) return std::nullopt;
    return TValueProblem::NotALogical;
  }
  switch (PutNumber(destination, field.FieldSize, field.FieldDecimals, value)) {
    case TNumberOutcome::Stored: return std::nullopt;
    case TNumberOutcome::NotANumber: return TValueProblem::NotANumber;
    case TNumberOutcome::TooWide: return TValueProblem::NumberTooWide;
  }
  return std::nullopt;
}

// A text value: cut to the width, the rest filled.
inline void PlaceText(const TMyDBFField& field, char* destination, std::string_view value,
                      TEmptyFill fill) {
  const size_t width = static_cast<size_t>(field.Width());
  const size_t length = std::min(value.size(), width);
  if (length > 0) std::memcpy(destination, value.data(), length);
  std::memset(destination + length, FillByte(fill), width - length);
}

// A value of any type but C: true when it is stored as it stands, else false with problem set
// (a plain flag back, so the record assembly keeps no optional in memory). Kept out of line:
// the record assembly inlines only the text case, which can fail in no way.
bool PlaceTypedValue(const TMyDBFField& field, char* destination, std::string_view value,
                     TodayFunction today, TEmptyFill fill, TValueProblem& problem) {
  const std::optional<TValueProblem> result =
      field.FieldType == dbf::kDateType ? EncodeDate(value, today, fill, destination)
                                        : PlaceNumberOrLogical(field, destination, value);
  if (!result) return true;
  problem = *result;
  return false;
}

// One value placed by its field's type: what TMyDBFField::PutValue does.
std::optional<TValueProblem> PlaceValue(const TMyDBFField& field, char* destination,
                                        std::string_view value, TodayFunction today,
                                        TEmptyFill fill) {
  if (field.FieldType == dbf::kCharacterType) {
    PlaceText(field, destination, value, fill);
    return std::nullopt;
  }
  TValueProblem problem{};
  if (PlaceTypedValue(field, destination, value, today, fill, problem)) return std::nullopt;
  return problem;
}

}  // namespace

std::string_view ValueProblemText(TValueProblem problem) {
  switch (problem) {
    case TValueProblem::NotANumber: return "not a number";
    case TValueProblem::NumberTooWide: return "number too wide";
    case TValueProblem::NotALogical: return "not a logical value";
    case TValueProblem::NotADate: return "not a date";
  }
  return {};
}

TMyDBFField::TMyDBFField(std::string_view name, char type, uint8_t size, uint8_t decimals)
    : FieldName(name),
      FieldType(type),
      FieldSize(size),
      FieldDecimals(type == dbf::kNumericType ? decimals : 0),
      width_(type == dbf::kDateType      ? dbf::kDateWidth
             : type == dbf::kLogicalType ? dbf::kLogicalWidth
                                         : size) {
  if (name.empty() || name.size() > static_cast<size_t>(dbf::kMaxFieldNameLength))
    throw Exception("Too long field name: " + FieldName);
  if (type != dbf::kCharacterType && type != dbf::kDateType && type != dbf::kNumericType &&
      type != dbf::kLogicalType)
    throw Exception("Only \"C\", \"D\", \"N\" or \"L\" fields are supported at this time");
  if (type == dbf::kNumericType && !IsValidNumericSize(size, decimals))
    throw Exception(dbf::kFieldSizeOutOfRange + FieldName);
}

std::optional<TValueProblem> TMyDBFField::PutValue(char* destination, std::string_view value,
                                                   TodayFunction today, TEmptyFill fill) const {
  return PlaceValue(*this, destination, value, today, fill);
}

std::optional<TValueProblem> TMyDBFField::ProblemWith(std::string_view value) const {
  char scratch[UINT8_MAX + 1];  // the widest field a size byte describes
  return PutValue(scratch, value);
}

void TMyDBFField::PutEmpty(char* destination, TEmptyFill fill) const {
  const size_t width = static_cast<size_t>(Width());
  switch (FieldType) {
    case dbf::kNumericType: std::memset(destination, dbf::kNumericEmptyFill, width); break;
    case dbf::kLogicalType: *destination = dbf::kLogicalUnset; break;
    default: std::memset(destination, FillByte(fill), width); break;
  }
}

bool TMyDBFField::IsNumericOrLogical() const {
  return FieldType == dbf::kNumericType || FieldType == dbf::kLogicalType;
}

TMyDBFField& TMyDbfFieldsList::Add(std::string_view name, char type, uint8_t size, uint8_t decimals) {
  if (Find(name) != nullptr) throw Exception("Field duplicates not allowed!");
  auto field = std::make_unique<TMyDBFField>(name, type, size, decimals);
  items_.push_back(std::move(field));
  return *items_.back();
}

TMyDBFField* TMyDbfFieldsList::Find(std::string_view name) const {
  for (const auto& field : items_) {
    if (AsciiEqualIgnoreCase(field->FieldName, name)) return field.get();
  }
  return nullptr;
}

int TMyDbfFieldsList::FieldOffset(int index) const {
  if (index > Count()) throw EListError(index);
  int offset = 0;
  for (int i = 0; i < index; ++i) offset += items_[static_cast<size_t>(i)]->Width();
  return offset;
}

TMyDBFField& TMyDbfFieldsList::Items(int index) const {
  if (index < 0 || index >= Count()) throw EListError(index);
  return *items_[static_cast<size_t>(index)];
}

platform::Date ParseDate(std::string_view text, TodayFunction today) {
  platform::Date date;
  switch (TryParseDate(text, today, date)) {
    case DateResult::Ok: return date;
    case DateResult::BadFormat: throw Exception("incorrect date format");
    case DateResult::BadDate: break;
  }
  throw EConvertError("Invalid argument to date encode");
}

// ---- the writer ----

namespace {

uint32_t LoadLE16(const uint8_t* at) { return at[0] | static_cast<uint32_t>(at[1]) << 8; }

uint32_t LoadLE32(const uint8_t* at) { return LoadLE16(at) | LoadLE16(at + 2) << 16; }

// A passing failure (an interrupted device, a busy network file system) often goes at the next
// try: a byte that closes the table is tried this many times.
constexpr int kEndOfFileTries = 3;

}  // namespace

TMyDBF::TMyDBF(std::string fileName, TodayFunction today, OutputOpener open)
    : FileName(std::move(fileName)),
      today_(today),
      buffer_(std::make_unique<char[]>(dbf::kWriteBufferSize)) {
  // The buffer comes first: a failure to get it must not cost the caller the old file.
  try {
    stream_ = open(FileName);
  } catch (const EInOutError&) {
    throw Exception("Unable to create DBF file");
  }
  if (!stream_) throw Exception("Unable to create DBF file");
}

TMyDBF::~TMyDBF() {
  try {
    Close();
  } catch (...) {
    // A destructor cannot report; Close() is there for callers that want to see the failure.
  }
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

void TMyDBF::FlushRecords() {
  if (pendingBytes_ == 0) return;
  OutputFile& stream = AtEnd();
  try {
    stream.Write(buffer_.get(), pendingBytes_);
  } catch (const EWriteError&) {
    // Keep only whole records, so that the file and the count in its header stay a valid table.
    const int64_t whole = (stream.Position() - end_) / recordSize_;
    recordCount_ -= pendingRecords_ - static_cast<int32_t>(whole);
    end_ += whole * recordSize_;
    pendingBytes_ = 0;
    pendingRecords_ = 0;
    Cut(end_);
    throw;
  }
  end_ += static_cast<int64_t>(pendingBytes_);
  pendingBytes_ = 0;
  pendingRecords_ = 0;
}

void TMyDBF::FlushFullBuffer() {
  FlushRecords();
  // Four bytes per buffer of 256 KiB; no flush to the disk, which a killed process does not
  // need (its writes are in the page cache) and which would cost the speed.
  uint8_t count[4];
  StoreLE32(count, static_cast<uint32_t>(recordCount_));
  WriteHeaderBytes(dbf::kHeaderRecordCountAt, count, sizeof count);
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
  OutputFile& stream = OpenStream();

  uint8_t header[dbf::kHeaderSize] = {};
  header[0] = dbf::kVersion;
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
  assert(recordCount_ == 0 && "a structure is written before any record");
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
    layout.push_back(
        FieldSlot{&field, displacement - dbf::kDeletionFlagSize, field.Width(), field.FieldType});
    displacement += field.Width();
  }
  descriptors.back() = dbf::kTerminator;

  std::vector<char> emptyRecord = EmptyRecord(layout, displacement, EmptyFill);

  const int32_t previousDescriptorsSize = descriptorsSize_;
  const int32_t previousRecordSize = recordSize_;
  const int64_t previousEnd = end_;
  try {
    WriteHeader(false);
    OpenStream().Write(descriptors.data(), descriptors.size());
    descriptorsSize_ = static_cast<int32_t>(descriptorsSize);
    recordSize_ = displacement;
    end_ = dbf::kHeaderSize + static_cast<int64_t>(descriptors.size());
    WriteHeader(true);
  } catch (const EWriteError&) {
    writeFailed_ = true;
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
  Cut(end_);
}

template <class Values>
void TMyDBF::MakePlan(const Values& values) {
  const int32_t fieldCount = Fields.Count();
  std::vector<bool> taken(layout_.size());
  plan_.clear();
  for (const auto& entry : values) {
    const int32_t tag = entry.tag;
    ValuePlace place{tag, ValuePlace::Kind::Skip, false, 0, 0, nullptr};
    if (tag >= fieldCount) {
      place.kind = ValuePlace::Kind::NoField;
    } else if (tag >= 0 && static_cast<size_t>(tag) < layout_.size()) {
      // (A field defined after the structure was written lies beyond the record.)
      const FieldSlot& slot = layout_[static_cast<size_t>(tag)];
      place.kind =
          slot.type == dbf::kCharacterType ? ValuePlace::Kind::Text : ValuePlace::Kind::Typed;
      place.offset = slot.offset;
      place.width = slot.width;
      place.field = slot.field;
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
  if (planFieldCount_ != Fields.Count() || plan_.size() < values.size()) MakePlan(values);
  const ValuePlace* place = plan_.data();  // in a local: the bytes written might alias plan_
  for (const auto& entry : values) {
    if (place->tag != entry.tag) [[unlikely]] {
      // Other tags than last time: the places before this one stay as they are.
      const size_t at = static_cast<size_t>(place - plan_.data());
      MakePlan(values);
      place = plan_.data() + at;
    }
    const ValuePlace& to = *place++;
    if (to.kind == ValuePlace::Kind::Skip) continue;
    if (to.kind == ValuePlace::Kind::NoField) throw EListError(to.tag);
    const std::string_view text = entry.text;
    char* const destination = fieldBytes + to.offset;
    if (to.kind == ValuePlace::Kind::Text) {
      if (to.again) {
        PlaceText(*to.field, destination, text, EmptyFill);  // over an earlier value
        if (!Notes.empty()) Note(to.tag, std::nullopt, text);
      } else {
        // The first value of its field: the rest of the field holds the empty record's fill.
        CopyShort(destination, text.data(), std::min(text.size(), static_cast<size_t>(to.width)));
      }
      continue;
    }
    TValueProblem problem{};
    if (!PlaceTypedValue(*to.field, destination, text, today_, EmptyFill, problem)) {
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
    if (recordSize_ > dbf::kMaxRecordSize)
      throw Exception("Critical! Internal buffer is too small!");
    if (recordSize_ < dbf::kDeletionFlagSize) throw Exception("No fields defined");
    if (recordCount_ >= dbf::kMaxRecordCount) throw Exception("Too many records");
    OpenStream();
    const size_t size = static_cast<size_t>(recordSize_);
    if (dbf::kWriteBufferSize - pendingBytes_ < size) FlushFullBuffer();

    // The record is assembled in place; it counts only once it is complete.
    char* record = buffer_.get() + pendingBytes_;
    if (EmptyFill != emptyFill_) {  // the fill was changed since the structure was written
      emptyRecord_ = EmptyRecord(layout_, recordSize_, EmptyFill);
      emptyFill_ = EmptyFill;
    }
    std::memcpy(record, emptyRecord_.data(), size);
    PlaceValues(record + dbf::kDeletionFlagSize, values);
    pendingBytes_ += size;
    ++pendingRecords_;
    ++recordCount_;
  } catch (const EWriteError&) {
    throw;
  } catch (...) {
    FlushRecords();  // whoever hears of the failure finds every counted record in the file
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
  // A header that failed once is written again: the records before it must be counted. When
  // it fails twice, the file goes back to the records the header in it counts.
  if (!attempt([this] { WriteHeader(true); }) && !attempt([this] { WriteHeader(true); }))
    attempt([this] { CutToCountedRecords(); });
  if (attempt([this] { WriteEndOfFile(); }) && cutPending_)
    attempt([this] { OpenStream().Truncate(end_ + sizeof dbf::kEndOfFile); });
  if (failure) writeFailed_ = true;
  // No reader opens a file without a field; one that failed to get its first field goes, as a
  // run that fails before creating the file leaves none. (Without a failure, the bare header is
  // what the caller asked for.)
  if (writeFailed_ && descriptorsSize_ == 0) {
    attempt([this] { stream_->Discard(); });
  } else {
    attempt([this] { stream_->Close(); });
  }
  stream_.reset();
  if (failure) std::rethrow_exception(failure);
}

}  // namespace velkorin
