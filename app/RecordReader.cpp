#include "app/RecordReader.h"

#include <cassert>
#include <cstring>

#include "app/LineFit.h"
#include "tables/MyStrings.h"

namespace velkorin {
namespace {

constexpr char kNoQuote = '\0';
// What a lacking character is in the marked copy of a line: any byte other than "?" would do.
constexpr char kLackMarker = '\x1A';

// The quote character as the cut values hold it: the cutting turns apostrophes into double
// quotes.
char ValueQuote(char quoteChar) { return quoteChar == '\'' ? '"' : quoteChar; }

// The line's warning prefix, numbered as the warnings have always counted: one past the lines
// read after the header.
std::string LineWarning(int64_t lineCount) {
  return "***Warning: Line [" + IntToStr(lineCount + 1) + "] ";
}

}  // namespace

std::string_view CleanValue(TPiece& piece, char quoteChar) {
  if (piece.pending != TPiece::kNothing) FinishPiece(piece);
  return Unquote(TrimView(piece.View()), piece.quoted ? kNoQuote : ValueQuote(quoteChar),
                 QuoteRule::StripEnds);
}

void CutHeaderNames(std::string_view line, const InputFormat& format, TTaggedList& names) {
  const char delimiter = format.delimiter;
  std::string header(TrimLineView(line, delimiter));
  if (LastChar(header) != delimiter) header.push_back(delimiter);
  std::vector<TPiece> pieces;
  CutDelimitedInPlace(header, std::string_view(&delimiter, 1), false, true, pieces);
  names.Clear();
  for (TPiece& piece : pieces) names.Add(CleanValue(piece, format.quoteChar));
}

RecordReader::RecordReader(TextInput& input, const InputFormat& format, const RecordPlan& plan)
    : input_(input),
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
RecordReader::Outcome RecordReader::Next() {
  const std::string_view read = input_.ReadLine();
  ++lineCount_;
  warnings_.clear();
  lacking_.clear();
  if (read.empty()) return Outcome::Empty;

  size_t lacks = 0;
  if (converter_.ToOem(read, line_, lacks) > 0)
    warnings_.push_back(LineWarning(lineCount_) + "invalid UTF-8 replaced by ?");
  // A line with lacks is converted once more, so that the values holding them can be told.
  if (lacks > 0) [[unlikely]] {
    converter_.MarkLacks(read, marked_, kLackMarker);
    marked_.resize(line_.size() + 1);  // the same bytes; room for an appended delimiter
  }
  const char delimiter = format_.delimiter;
  const bool endsWithDelimiter = LastChar(line_) == delimiter;
  if (!endsWithDelimiter) line_.push_back(delimiter);
  // The cutting and the fitting take the line to end with the delimiter.
  assert(!line_.empty() && line_.back() == delimiter);
  const TCutEnd end =
      CutDelimitedInPlace(line_, std::string_view(&delimiter, 1), false, true, pieces_);
  char* const lineEnd = line_.data() + line_.size();
  if (!FitToHeader(pieces_, headerCount_,
                   {line_.data(), lineEnd, endsWithDelimiter, end.unclosedQuote},
                   format_.padShortLines)) {
    // The cutting left the line's bytes as they were (its rewrites wait in the pieces), so the
    // warning shows the line as it was read, the delimiter appended.
    warnings_.push_back(LineWarning(lineCount_) + "CSV fields order incorrect (ignoring) " + line_);
    return Outcome::Skipped;
  }
  TMyDBF::TValue* slot = values_.data();
  TPiece* const cut = pieces_.data();  // in locals: the casing below writes bytes
  const RecordPlan::Column* const columns = plan_.columns.data();
  const char quote = format_.quoteChar;
  for (size_t k = 0; k < headerCount_; ++k) {
    const RecordPlan::Column& column = columns[k];
    if (column.tag < 0) continue;  // a column that feeds no field
    TPiece& piece = cut[k];
    // Before the cleaning rewrites the piece, its bytes still lie where the marked copy has them.
    if (lacks > 0 && piece.size > 0 &&
        std::memcmp(piece.data, marked_.data() + (piece.data - line_.data()), piece.size) != 0)
      lacking_.push_back(static_cast<size_t>(slot - values_.data()));
    const std::string_view value = CleanValue(piece, quote);
    if (column.casing) {
      char* text = piece.data + (value.data() - piece.data);
      for (size_t i = 0; i < value.size(); ++i)
        text[i] = static_cast<char>(column.casing[static_cast<unsigned char>(text[i])]);
    }
    (slot++)->text = value;
  }
  return Outcome::Record;
}

}  // namespace velkorin
