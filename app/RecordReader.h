// The record reader: each line of the input after its header read, decoded into the OEM code
// page, cut at the delimiter, fitted to the header and its values cleaned (blanks and quotes
// taken off, cased as the Convert cells ask), ready for the writer. Also the header's names,
// cut and cleaned by the same rules.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/LineBlocks.h"
#include "app/OemCasing.h"
#include "dbf/MyDBFLite.h"
#include "io/TextInput.h"
#include "tables/DelimitedCutter.h"
#include "tables/MyStrings.h"
#include "tables/TaggedList.h"
#include "tables/TextEncoding.h"

namespace velkorin {

// How the input's lines are written, as the header line showed (or the options said).
struct InputFormat {
  TextEncoding encoding = TextEncoding::Ansi;
  char delimiter = '\0';
  char quoteChar = '\0';  // '"', '\'' or 0 for none
  bool padShortLines = false;
  bool keepApostrophes = false;  // apostrophes stay as they are (else they become double quotes)
};

// The most text a record may gather over lines while a quoted value stays open.
inline constexpr size_t kMaxGatheredText = size_t{1} << 20;

// What becomes of each input column and which structure rows no column feeds, worked out once
// per run.
struct RecordPlan {
  struct Column {
    int32_t tag;                  // the structure row fed, or -1
    const unsigned char* casing;  // OEM to OEM through the ANSI casing (into casing), or nullptr
  };
  std::vector<Column> columns;                            // one per header name, in order
  std::vector<std::pair<int32_t, std::string>> defaults;  // rows no column feeds, and their value
  OemCasing casing;
};

// A value as a record or the header takes it: its pending rewrites done, blanks at both ends
// and then enclosing quotes taken off (a piece the cutting took from between quotes has lost
// them already). The one place where a value's quotes are decided after the cutting.
// keepApostrophes tells whether the cutting left apostrophes as they were.
// (Inline: every value of the record loop passes.)
inline std::string_view CleanValue(TPiece& piece, char quoteChar, bool keepApostrophes) {
  if (piece.pending != TPiece::kNothing) [[unlikely]] FinishPiece(piece);
  // The cutting turns apostrophes into double quotes unless they are kept.
  const char valueQuote = quoteChar == '\'' && !keepApostrophes ? '"' : quoteChar;
  return Unquote(TrimView(piece.View()), piece.quoted ? '\0' : valueQuote, QuoteRule::BothEnds);
}

// The names of a header line (in the code page the structure is in) into names (cleared first),
// tags 0.
void CutHeaderNames(std::string_view line, const InputFormat& format, TTaggedList& names);

// What the reader made of a line.
enum class RecordOutcome : uint8_t {
  Empty,    // an empty line: nothing to store, nothing to say
  Record,   // Values() hold the line's record
  Skipped,  // the line makes no record; Warnings() say so
};

class RecordReader {
 public:
  using Outcome = RecordOutcome;

  // Reads the lines of input that follow the header. Precondition: plan outlives the reader and
  // holds one column per header name.
  RecordReader(TextInput& input, const InputFormat& format, const RecordPlan& plan);
  // The same for the lines of blocks read from the input (a worker's, or the lines this thread
  // takes over from the workers).
  RecordReader(LineChain& lines, const InputFormat& format, const RecordPlan& plan);

  // True when no line is left.
  bool AtEnd() { return Eof(); }
  // Reads, decodes, cuts, fits and cleans the next line. A line that ends inside an open quoted
  // value gathers the lines that follow until the value closes (each line break kept as CR LF);
  // when the input or kMaxGatheredText ends first, the line is taken on its own and the next
  // read begins with the line after it. Precondition: !AtEnd().
  Outcome Next();
  // Counts on from lineCount lines read after the header: the input's next line is the one after
  // them.
  void RestartAt(int64_t lineCount) { recordLine_ = lineCount_ = lineCount; }
  // The lines read after the header so far (the last one included, every gathered line).
  int64_t LineCount() const { return lineCount_; }
  // The count of lines read after the header up to the last record's first line: the warnings
  // about that record name it.
  int64_t RecordLine() const { return recordLine_; }
  // The last line's values (tag = the structure row), then the defaults of the rows no column
  // feeds. Valid, when Next() gave Record, until the next call of Next().
  std::span<const TMyDBF::TValue> Values() const { return values_; }
  // The console lines about the last line (invalid UTF-8, a skipped line), in order.
  const std::vector<std::string>& Warnings() const { return warnings_; }
  // The indexes into Values() of the last line's values that hold a "?" written for a character
  // the OEM code page lacks, in order. Valid as Values() are.
  const std::vector<size_t>& Lacking() const { return lacking_; }
  // The last line in the OEM code page as it was cut (a skipped line: as it was read, the
  // delimiter appended). Valid until the next call of Next().
  std::string_view Line() const { return line_; }

 private:
  // Where the lines come from: the text input, or else the chain of blocks. One reader class for
  // both keeps the record loop's code one piece, as the compiler lays it out best.
  TextInput* const input_ = nullptr;
  LineChain* const chain_ = nullptr;
  RecordReader(TextInput* input, LineChain* lines, const InputFormat& format,
               const RecordPlan& plan);
  // The source's own Eof, ReadLine, Mark, Rewind and Unmark.
  bool Eof() { return chain_ != nullptr ? chain_->Eof() : input_->Eof(); }
  std::string_view ReadLine() { return chain_ != nullptr ? chain_->ReadLine() : input_->ReadLine(); }
  void Mark() {
    if (chain_ != nullptr) {
      chain_->Mark();
    } else {
      input_->Mark();
    }
  }
  void Rewind() {
    if (chain_ != nullptr) {
      chain_->Rewind();
    } else {
      input_->Rewind();
    }
  }
  void Unmark() {
    if (chain_ != nullptr) {
      chain_->Unmark();
    } else {
      input_->Unmark();
    }
  }

  const InputFormat format_;
  const RecordPlan& plan_;
  const LineConverter converter_;
  const size_t headerCount_;
  // Puts into line_ (without an appended delimiter) the line it holds (its delimiter appended
  // unless endsWithDelimiter) and the lines that close its open quoted value, counted; false,
  // with line_ and the input as they were, when the input or the bound comes first. Sets
  // invalidUtf8 when a gathered line held invalid UTF-8. lacks counts the characters the code
  // page lacks in line_, and marked_ follows line_ while it is not 0.
  bool GatherLines(bool endsWithDelimiter, bool& invalidUtf8, size_t& lacks);

  // The cleaned value of a piece of a line with lacks: notes the slot in lacking_ when it holds a
  // lack, and writes the stand-ins of its characters that have one (into standIns_). Sets text
  // to the value's first byte, which the casing may rewrite.
  std::string_view CleanMarkedValue(TPiece& piece, size_t slot, char*& text);

  int64_t lineCount_ = 0;
  int64_t recordLine_ = 0;
  std::string line_;  // the last line in the OEM code page, the values point into it
  std::string gathered_;  // the lines gathered for a value that spans lines
  std::string next_;      // one more line to gather, in the OEM code page
  std::string markedGathered_;  // gathered_ with each lack as a marker byte, once there is one
  std::string markedNext_;
  TPieceList pieces_;
  // One slot per fed column, in column order, then the defaults: the tags never change, so
  // each line only sets the texts of the first slots.
  std::vector<TMyDBF::TValue> values_;
  std::vector<std::string> warnings_;
  // Only for a line with lacks: the line converted again with each lack as a marker byte.
  std::string marked_;
  std::vector<size_t> lacking_;
  std::vector<char> kinds_;  // a piece's "?" in order: the stand-in kind of each, or 0
  // The values of a line that hold stand-ins, with them written in; its capacity never lets it
  // move while a line's values are read.
  std::string standIns_;
};

}  // namespace velkorin
