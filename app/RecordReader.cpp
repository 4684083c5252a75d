#include "app/RecordReader.h"

#include <algorithm>
#include <cassert>
#include <cstring>

#include "app/LineFit.h"
#include "tables/MyStrings.h"
#include "tables/StandIns.h"

namespace velkorin {
namespace {

constexpr char kQuote = '"';
constexpr std::string_view kValueLineBreak = "\r\n";  // dBASE's line break, whatever the source
// What a lacking character is in the marked copy of a line: any byte other than "?" would do.
constexpr char kLackMarker = '\x1A';

// The line's warning prefix, numbered as the warnings have always counted: one past the lines
// read after the header.
std::string LineWarning(int64_t lineCount) {
  return "***Warning: Line [" + IntToStr(lineCount + 1) + "] ";
}

}  // namespace

void CutHeaderNames(std::string_view line, const InputFormat& format, TTaggedList& names) {
  const char delimiter = format.delimiter;
  std::string header(TrimLineView(line, delimiter));
  if (LastChar(header) != delimiter) header.push_back(delimiter);
  TPieceList pieces;
  CutDelimitedInPlace(header, std::string_view(&delimiter, 1), false, !format.keepApostrophes,
                      pieces);
  names.Clear();
  for (TPiece& piece : pieces)
    names.Add(CleanValue(piece, format.quoteChar, format.keepApostrophes));
}

RecordReader::RecordReader(TextInput& input, const InputFormat& format, const RecordPlan& plan)
    : RecordReader(&input, nullptr, format, plan) {}

RecordReader::RecordReader(LineChain& lines, const InputFormat& format, const RecordPlan& plan)
    : RecordReader(nullptr, &lines, format, plan) {}

RecordReader::RecordReader(TextInput* input, LineChain* lines, const InputFormat& format,
                           const RecordPlan& plan)
    : input_(input),
      chain_(lines),
      format_(format),
      plan_(plan),
      converter_(format.encoding),
      headerCount_(plan.columns.size()) {
  for (const RecordPlan::Column& column : plan.columns) {
    if (column.tag >= 0) values_.push_back({{}, column.tag});
  }
  for (const auto& [row, value] : plan.defaults) values_.push_back({value, row});
}

// The line is cut where it lies and the values go to the writer as views into it, so nothing
// is copied or allocated per line.
RecordOutcome RecordReader::Next() {
  const std::string_view read = ReadLine();
  recordLine_ = ++lineCount_;
  warnings_.clear();
  lacking_.clear();
  standIns_.clear();
  if (read.empty()) return Outcome::Empty;

  size_t lacks = 0;
  bool invalidUtf8 = converter_.ToOem(read, line_, lacks) > 0;
  // A line with lacks is converted once more, so that the values holding them can be told.
  if (lacks > 0) [[unlikely]] {
    converter_.MarkLacks(read, marked_, kLackMarker);
    marked_.resize(line_.size() + 1);  // the same bytes; room for an appended delimiter
  }
  const char delimiter = format_.delimiter;
  const std::string_view delim(&delimiter, 1);
  const bool replaceApostrophes = !format_.keepApostrophes;
  bool endsWithDelimiter = LastChar(line_) == delimiter;
  if (!endsWithDelimiter) line_.push_back(delimiter);
  // The cutting and the fitting take the line to end with the delimiter.
  assert(!line_.empty() && line_.back() == delimiter);
  TCutEnd end = CutDelimitedInPlace(line_, delim, false, replaceApostrophes, pieces_);
  if (end.unclosedQuote) [[unlikely]] {
    if (GatherLines(endsWithDelimiter, invalidUtf8, lacks)) {
      endsWithDelimiter = LastChar(line_) == delimiter;
      if (!endsWithDelimiter) line_.push_back(delimiter);
      if (lacks > 0) marked_.resize(line_.size() + 1);
    }
    // Cut again: the gathering cut the pieces out of what it gathered.
    end = CutDelimitedInPlace(line_, delim, false, replaceApostrophes, pieces_);
  }
  if (invalidUtf8) warnings_.push_back(LineWarning(recordLine_) + "invalid UTF-8 replaced by ?");
  char* const lineEnd = line_.data() + line_.size();
  if (!FitToHeader(pieces_, headerCount_,
                   {line_.data(), lineEnd, endsWithDelimiter, end.unclosedQuote},
                   format_.padShortLines)) {
    // The cutting left the line's bytes as they were (its rewrites wait in the pieces), so the
    // warning shows the line as it was read, the delimiter appended.
    warnings_.push_back(LineWarning(recordLine_) + "CSV fields order incorrect (ignoring) " +
                        line_);
    return Outcome::Skipped;
  }
  TMyDBF::TValue* slot = values_.data();
  TPiece* const cut = pieces_.data();  // in locals: the casing below writes bytes
  const RecordPlan::Column* const columns = plan_.columns.data();
  const char quote = format_.quoteChar;
  const bool keepApostrophes = format_.keepApostrophes;
  for (size_t k = 0; k < headerCount_; ++k) {
    const RecordPlan::Column& column = columns[k];
    if (column.tag < 0) continue;  // a column that feeds no field
    TPiece& piece = cut[k];
    std::string_view value;
    char* text;
    if (lacks > 0) [[unlikely]] {
      value = CleanMarkedValue(piece, static_cast<size_t>(slot - values_.data()), text);
    } else {
      value = CleanValue(piece, quote, keepApostrophes);
      text = piece.data + (value.data() - piece.data);
    }
    if (column.casing) {
      for (size_t i = 0; i < value.size(); ++i)
        text[i] = static_cast<char>(column.casing[static_cast<unsigned char>(text[i])]);
    }
    (slot++)->text = value;
  }
  return Outcome::Record;
}

// Before the cleaning rewrites the piece, its bytes still lie where the marked copy has them, and
// the cleaning keeps every "?" in its order: the n-th "?" of the value is the piece's n-th.
std::string_view RecordReader::CleanMarkedValue(TPiece& piece, size_t slot, char*& text) {
  const char* marks = marked_.data() + (piece.data - line_.data());
  kinds_.clear();
  bool lacking = false;
  for (size_t i = 0; i < piece.size; ++i) {
    if (piece.data[i] != kReplacementChar) continue;
    lacking = lacking || marks[i] == kLackMarker;
    kinds_.push_back(IsStandInKind(marks[i]) ? marks[i] : '\0');
  }
  if (lacking) lacking_.push_back(slot);
  const std::string_view value = CleanValue(piece, format_.quoteChar, format_.keepApostrophes);
  text = piece.data + (value.data() - piece.data);
  if (std::find_if(kinds_.begin(), kinds_.end(), IsStandInKind) == kinds_.end()) return value;
  // Capacity for the line's every byte as three keeps the earlier values' views valid.
  if (standIns_.capacity() < 3 * line_.size()) standIns_.reserve(3 * line_.size());
  const size_t start = standIns_.size();
  size_t k = 0;
  for (const char c : value) {
    const char kind = c == kReplacementChar && k < kinds_.size() ? kinds_[k++] : '\0';
    if (IsStandInKind(kind)) {
      standIns_.append(StandInText(kind));
    } else {
      standIns_.push_back(c);
    }
  }
  text = standIns_.data() + start;
  return {text, standIns_.size() - start};
}

// The gathered text is cut again only after a line that holds a double quote: without one, the
// open value stays open.
bool RecordReader::GatherLines(bool endsWithDelimiter, bool& invalidUtf8, size_t& lacks) {
  if (Eof()) return false;
  const char delimiter = format_.delimiter;
  const std::string_view delim(&delimiter, 1);
  gathered_.assign(line_, 0, line_.size() - (endsWithDelimiter ? 0 : 1));
  size_t gatheredLacks = lacks;
  if (gatheredLacks > 0) markedGathered_.assign(marked_, 0, gathered_.size());
  bool gatheredInvalid = false;
  int64_t lines = 0;
  Mark();
  while (!Eof()) {
    const std::string_view read = ReadLine();
    ++lines;
    size_t lineLacks = 0;
    gatheredInvalid |= converter_.ToOem(read, next_, lineLacks) > 0;
    if (gathered_.size() + kValueLineBreak.size() + next_.size() > kMaxGatheredText) break;
    // The marked copy is kept only from the first lack on: before it, it is the text itself.
    if (lineLacks > 0 && gatheredLacks == 0) [[unlikely]]
      markedGathered_ = gathered_;
    gatheredLacks += lineLacks;
    if (gatheredLacks > 0) [[unlikely]] {
      if (lineLacks > 0) {
        converter_.MarkLacks(read, markedNext_, kLackMarker);
      } else {
        markedNext_ = next_;
      }
      markedGathered_.append(kValueLineBreak);
      markedGathered_.append(markedNext_);
    }
    gathered_.append(kValueLineBreak);
    gathered_.append(next_);
    if (next_.find(kQuote) == std::string::npos) continue;
    const bool appended = LastChar(gathered_) != delimiter;
    if (appended) gathered_.push_back(delimiter);
    const TCutEnd end =
        CutDelimitedInPlace(gathered_, delim, false, !format_.keepApostrophes, pieces_);
    if (appended) gathered_.pop_back();
    if (!end.unclosedQuote) {
      Unmark();
      line_.swap(gathered_);
      if (gatheredLacks > 0) marked_.swap(markedGathered_);
      lacks = gatheredLacks;
      lineCount_ += lines;
      invalidUtf8 = invalidUtf8 || gatheredInvalid;
      return true;
    }
  }
  Rewind();
  return false;
}

}  // namespace velkorin
