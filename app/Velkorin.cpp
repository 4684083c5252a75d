#include "app/Velkorin.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <optional>

#include "app/LineFit.h"
#include "app/OemCasing.h"
#include "app/Options.h"
#include "app/RunState.h"
#include "dbf/LanguageDriver.h"
#include "dbf/MyDBFLite.h"
#include "dbf/NumericValue.h"
#include "files/MyFilesLite.h"
#include "io/Console.h"
#include "io/Errors.h"
#include "platform/Platform.h"
#include "tables/MyStrings.h"
#include "tables/MyTablesLite.h"
#include "tables/TextEncoding.h"

#ifndef VELKORIN_VERSION
#define VELKORIN_VERSION "0"
#endif

namespace velkorin {
namespace {

constexpr int kExitSuccess = 0;
constexpr int kExitFailure = 1;
constexpr int kRequiredArguments = 3;
constexpr int32_t kDefaultFieldSize = 250;
constexpr int32_t kMaxCharFieldSize = 255;
constexpr int64_t kProgressIntervalMs = 500;
constexpr char kStructureExtension[] = ".csv";
constexpr char kNoQuote = '\0';

std::string Banner() {
  return std::string(platform::ProgramName()) + " " VELKORIN_VERSION
         " - converts a CSV table into a dBASE III (DBF) file; support: velkorin@example.org";
}

std::string UsageText() {
  std::string name(platform::ProgramName());
  std::string lineEnd(platform::ConsoleLineEnd());
  return "usage:   " + name + " <CSV filename> <DBF filename> <Structure filename>" + lineEnd +
         lineEnd + "example: " + name + " in.csv out.dbf utr_gnz.csv";
}

// What -h and --help show: the usage, then the options.
std::string HelpText() {
  const std::string lineEnd(platform::ConsoleLineEnd());
  return UsageText() + lineEnd + lineEnd + OptionsHelp(lineEnd);
}

// The one error line a failed run ends with, as the console shows it: the message is the
// program's text in the ANSI code page, ending with what the system gave (from systemFrom on).
std::string ErrorLine(const Console& console, std::string_view kind, std::string_view message,
                      size_t systemFrom) {
  systemFrom = std::min(systemFrom, message.size());
  return console.Render({"***ERROR: ", kind, ": ", AnsiText(message.substr(0, systemFrom)),
                         SystemText(message.substr(systemFrom))});
}

// The quote character as the cut values hold it: SplitDelimited has turned apostrophes into
// double quotes by then.
char ValueQuote(char quoteChar) { return quoteChar == '\'' ? '"' : quoteChar; }

// ---- start-up ----

void StartUp(RunState& s) {
  s.nameBase = RelativeNameBase();
  // The option's pair is chosen before anything uses the code pages: it wins over the variable.
  if (s.options.codePages) platform::SelectCodePages(*s.options.codePages);
  const platform::CodePageTables& pages = platform::CodePages();  // an unusable setting ends here
  if (s.options.markCodepage) {
    const std::optional<uint8_t> id = LanguageDriverId(pages.OemCodePage);
    if (!id) throw Exception("No language driver id for code page " + IntToStr(pages.OemCodePage));
    s.languageDriver = *id;
  }
  const std::vector<std::string>& args = s.options.names;
  if (args.size() < kRequiredArguments) throw Exception("Incorrect input parameters!");
  s.inputPath = ResolvePath(s.nameBase, args[0], true, true, false);
  s.outputPath = ResolvePath(s.nameBase, args[1], false, true, false);
  s.structurePath = ResolvePath(s.nameBase, args[2], false, true, false);
  if (!AsciiEqualIgnoreCase(ExtractFileExt(s.structurePath), kStructureExtension))
    throw Exception("Structure file must have .CSV extension!");
}

// ---- structure description ----

void ReadStructure(RunState& s) {
  try {
    s.console.WriteLine("Reading structure description");
    // Opened with the extension as written: S.CSV is S.CSV where case matters.
    s.structure = TMyTable::LoadFile(s.structurePath, true, ';', kNoQuote, false, false, true);
    const char* required[] = {"NameCSV", "NameDBF", "Type", "Size"};
    int32_t* indexes[] = {&s.colNameCSV, &s.colNameDBF, &s.colType, &s.colSize};
    for (size_t i = 0; i < std::size(required); ++i) {
      *indexes[i] = s.structure->ColumnIndex(required[i]);
      if (*indexes[i] < 0) throw Exception("missing column");
    }
    s.colDefault = s.structure->ColumnIndex("Default");
    s.colConvert = s.structure->ColumnIndex("Convert");
  } catch (...) {
    // Every failure of this stage is reported by the one message below.
    s.structure.reset();
  }
  if (!s.structure) throw Exception("Unable to read DBF structure information");
}

// ---- header analysis ----

// The input's encoding as the options give it or as the input shows it; a UTF-8 mark at the
// start is no part of the first line.
TextEncoding InputEncoding(RunState& s) {
  if (!s.options.inputEncoding) return DetectEncoding(s.input, kEncodingSampleSize, TextEncoding::Ansi);
  if (*s.options.inputEncoding == TextEncoding::Utf8) SkipUtf8Mark(s.input);
  return *s.options.inputEncoding;
}

void AnalyseHeader(RunState& s) {
  s.console.WriteLine({"Opening ", SystemText(s.inputPath), "..."});
  s.input.Open(s.inputPath);
  s.encoding = InputEncoding(s);
  if (s.encoding == TextEncoding::Utf8) s.console.WriteLine("Input encoding: UTF-8");
  if (s.encoding == TextEncoding::Oem) s.console.WriteLine("Input encoding: OEM");
  s.lineCounter = 0;

  std::string_view line;
  bool found = false;
  while (!s.input.Eof()) {
    line = s.input.ReadLine();
    if (!TrimView(line).empty()) {
      found = true;
      break;
    }
  }
  if (!found) throw Exception("Input file is empty!");

  // Header names are looked up in the structure, which is in the ANSI code page.
  std::string ansiLine;
  LineConverter(s.encoding).ToAnsi(line, ansiLine);
  if (!DetectDelimitedFormat(ansiLine, s.delimiter, s.quoteChar))
    throw Exception("Incorrect csv table format!");

  std::string header(TrimLineView(ansiLine, s.delimiter));
  if (LastChar(header) != s.delimiter) header.push_back(s.delimiter);
  std::vector<bool> quoted;
  SplitDelimited(header, std::string_view(&s.delimiter, 1), s.headerList, -1, true, false, true,
                 &quoted);
  for (int i = 0; i < s.headerList.Count(); ++i) {
    // The list entry and the structure lookup use the same cleaned name.
    // A name SplitDelimited took from between quotes has lost them already.
    const char quote = quoted[static_cast<size_t>(i)] ? kNoQuote : ValueQuote(s.quoteChar);
    std::string name(Unquote(TrimView(s.headerList.Text(i)), quote, QuoteRule::StripEnds));
    s.headerList.SetText(i, name);
    s.headerList.SetTag(i, s.structure->FindRow(s.colNameCSV, name, -1));
  }
}

// ---- field layout ----

// A row's default as the records take it: trimmed, and for the fields whose values are read
// (N, L) in the OEM code page, as input values are. Precondition: a Default column, and the
// row's field defined.
std::string RecordDefault(const RunState& s, int32_t row) {
  std::string value = Trim(s.structure->Cell(s.colDefault, row));
  if (s.dbf->Fields.Items(row).IsNumericOrLogical()) AnsiToOemInPlace(value);
  return value;
}

void LayOutFields(RunState& s) {
  // Removing the output must never destroy the input being read (Windows refuses by its
  // sharing rules; elsewhere this check does).
  if (!s.inputPath.empty() && platform::SameFile(s.inputPath, s.outputPath))
    throw Exception("Unable to create DBF file");
  if (FileExists(s.outputPath)) RemoveFile(s.outputPath, true, false);
  s.dbf = std::make_unique<TMyDBF>(s.outputPath);
  s.dbf->LanguageDriver = s.languageDriver;
  s.dbf->EmptyFill = s.options.blankFill ? TEmptyFill::Blanks : TEmptyFill::Zeros;
  const TMyTable& st = *s.structure;
  for (int32_t row = 0; row < st.RowCount; ++row) {
    const std::string& fieldName = st.Cell(s.colNameDBF, row);
    const std::string& typeText = st.Cell(s.colType, row);
    const int32_t size = StrToIntDef(st.Cell(s.colSize, row), kDefaultFieldSize);
    const std::string& source = st.Cell(s.colNameCSV, row);
    const std::string options = s.colConvert >= 0 ? AsciiUpper(st.Cell(s.colConvert, row)) : "";

    if (s.headerList.IndexOfText(source) < 0) {
      if (Pos("VIRTUAL", options) == 0) throw Exception("Field not found in input CSV file: " + source);
      s.console.WriteLine({"***Warning: Field not found in input CSV file: ", AnsiText(source)});
    }
    const char type = typeText.empty() ? dbf::kCharacterType : typeText[0];
    int width = size;
    int decimals = 0;
    // A size the one-byte field length cannot hold would silently cut every value.
    if (type == dbf::kCharacterType && (size < 0 || size > kMaxCharFieldSize))
      throw Exception(dbf::kFieldSizeOutOfRange + fieldName);
    if (type == dbf::kNumericType && !ParseNumericSize(st.Cell(s.colSize, row), width, decimals))
      throw Exception(dbf::kFieldSizeOutOfRange + fieldName);
    const TMyDBFField& field = s.dbf->Fields.Add(fieldName, type, static_cast<uint8_t>(width & 0xFF),
                                                 static_cast<uint8_t>(decimals));
    // A default that every record would warn about is refused once, here.
    if (s.colDefault >= 0 && field.IsNumericOrLogical() &&
        field.ProblemWith(RecordDefault(s, row)).has_value())
      throw Exception("Invalid default for field " + fieldName + ": " +
                      Trim(st.Cell(s.colDefault, row)));
    s.dbf->WriteStructure();
  }
}

// ---- record loop ----

// What the loop needs per input column and per structure row, worked out once per run.
struct LoopPlan {
  struct Column {
    int32_t tag;
    const unsigned char* casing;  // OEM to OEM casing, or nullptr
  };
  std::vector<Column> columns;
  std::vector<std::pair<int32_t, std::string>> defaults;  // rows no input column feeds
  OemCasing casing;
};

void PlanLoop(const RunState& s, LoopPlan& plan) {
  const TMyTable& st = *s.structure;
  for (int i = 0; i < s.headerList.Count(); ++i) {
    const int32_t tag = s.headerList.Tag(i);
    const unsigned char* casing = nullptr;
    // Casing is for text: a number or a logical word reads the same in any case.
    if (tag >= 0 && s.colConvert >= 0 && !s.dbf->Fields.Items(tag).IsNumericOrLogical()) {
      const std::string options = LocaleUpper(st.Cell(s.colConvert, tag));
      const bool up = Pos("UPCASE", options) > 0;
      const bool low = Pos("LOWCASE", options) > 0;
      casing = plan.casing.Table(up, low);
    }
    plan.columns.push_back({tag, casing});
  }
  if (s.colDefault >= 0) {
    for (int32_t row = 0; row < st.RowCount; ++row) {
      std::string value = RecordDefault(s, row);
      // Every accepted line carries the header's tags, so a fed row never takes its default.
      if (!value.empty() && s.headerList.IndexOfTag(row) < 0)
        plan.defaults.emplace_back(row, std::move(value));
    }
  }
}

// The warnings about the values the last record could not store as they were, in field order.
void WarnAboutValues(RunState& s) {
  for (const TValueNote& note : s.dbf->Notes) {
    s.console.WriteLine({"***Warning: Line [" + IntToStr(s.lineCounter + 1) + "] Field ",
                         AnsiText(s.dbf->Fields.Items(note.tag).FieldName), ": ",
                         ValueProblemText(note.problem), ": ", note.value});
  }
}

// One record per input line. The line is cut where it lies (SplitDelimitedInPlace) and the
// values go to the writer as views into it, so nothing is copied or allocated per line.
void ConvertRecords(RunState& s) {
  LoopPlan plan;
  PlanLoop(s, plan);
  const std::string_view delimiter(&s.delimiter, 1);
  const size_t headerCount = static_cast<size_t>(s.headerList.Count());
  std::vector<TPiece> pieces;
  // One slot per fed column, in column order, then the defaults: the tags never change, so
  // each line only sets the texts of the first slots.
  std::vector<TMyDBF::TValue> values;
  for (const LoopPlan::Column& column : plan.columns) {
    if (column.tag >= 0) values.push_back({{}, column.tag});
  }
  for (const auto& [row, value] : plan.defaults) values.push_back({value, row});
  TMyDBF::TValue* const slots = values.data();
  const LoopPlan::Column* const columns = plan.columns.data();
  std::string line;
  const LineConverter converter(s.encoding);
  const char valueQuote = ValueQuote(s.quoteChar);

  s.lastTick = platform::GetTickCount();
  s.console.WriteLine("Reading file...");
  while (!s.input.Eof()) {
    const uint32_t now = platform::GetTickCount();
    if (std::llabs(static_cast<int32_t>(s.lastTick - now)) >= kProgressIntervalMs) {
      s.lastTick = now;
      s.console.WriteLine("...processing line " + IntToStr(s.lineCounter));
      s.dbf->WriteHeader(true);
    }
    const std::string_view read = s.input.ReadLine();
    ++s.lineCounter;
    if (read.empty()) continue;

    if (converter.ToOem(read, line) > 0) {
      s.console.WriteLine("***Warning: Line [" + IntToStr(s.lineCounter + 1) +
                          "] invalid UTF-8 replaced by ?");
    }
    const bool endsWithDelimiter = LastChar(line) == s.delimiter;
    const bool blank = TrimView(line).empty();
    if (!endsWithDelimiter) line.push_back(s.delimiter);
    SplitDelimitedInPlace(line, delimiter, false, true, pieces);
    if (!FitToHeader(pieces, headerCount, {line.data() + line.size(), endsWithDelimiter, blank},
                     s.options.padShortLines)) {
      // The cutting changed the line in place; the warning shows it as it was before.
      converter.ToOem(read, line);
      if (LastChar(line) != s.delimiter) line.push_back(s.delimiter);
      s.console.WriteLine("***Warning: Line [" + IntToStr(s.lineCounter + 1) +
                          "] CSV fields order incorrect (ignoring) " + line);
      continue;
    }
    TMyDBF::TValue* slot = slots;
    const TPiece* const cut = pieces.data();  // in locals: the casing below writes bytes
    for (size_t k = 0; k < headerCount; ++k) {
      const LoopPlan::Column& column = columns[k];
      if (column.tag < 0) continue;  // a column that feeds no field
      const TPiece& piece = cut[k];
      const std::string_view value =
          Unquote(TrimView(piece.View()), piece.quoted ? kNoQuote : valueQuote, QuoteRule::StripEnds);
      if (column.casing) {
        char* text = piece.data + (value.data() - piece.data);
        for (size_t i = 0; i < value.size(); ++i)
          text[i] = static_cast<char>(column.casing[static_cast<unsigned char>(text[i])]);
      }
      (slot++)->text = value;
    }
    s.dbf->AppendRecord(values, false);
    if (!s.dbf->Notes.empty()) WarnAboutValues(s);
  }
  s.console.WriteLine("Processed total: " + IntToStr(s.lineCounter));
  s.console.WriteLine("Finished");
}

void Run(RunState& s) {
  StartUp(s);
  ReadStructure(s);
  AnalyseHeader(s);
  LayOutFields(s);
  ConvertRecords(s);
}

struct Failure {
  std::string kind;
  std::string message;
  size_t systemFrom;  // where the message's system text starts
};

}  // namespace

void RunState::Release() {
  // Every step runs even when an earlier one fails; the first failure is raised at the end.
  std::exception_ptr first;
  auto step = [&first](auto&& action) {
    try {
      action();
    } catch (...) {
      if (!first) first = std::current_exception();
    }
  };
  step([this] {
    if (dbf) {
      auto writer = std::move(dbf);
      writer->Close();
    }
  });
  step([this] { input.Close(); });
  headerList.Clear();
  structure.reset();
  if (first) std::rethrow_exception(first);
}

int RunVelkorin(const std::vector<std::string>& args) {
  if (args.empty()) {
    platform::ShowUsage(Banner(), UsageText());
    return kExitSuccess;
  }
  Console console;
  std::optional<Failure> failure;
  {
    RunState state(console);
    try {
      try {
        // Option errors come before anything is checked or touched.
        state.options = ParseOptions(args);
        if (state.options.help) {
          platform::ShowUsage(Banner(), HelpText());
        } else if (state.options.version) {
          console.WriteLine(std::string(platform::ProgramName()) + " " VELKORIN_VERSION);
        } else {
          Run(state);
        }
      } catch (...) {
        try {
          state.Release();
        } catch (...) {
          // The failure that ended the run is the one reported.
        }
        throw;
      }
      state.Release();
    } catch (const Exception& e) {
      failure = Failure{e.KindName(), e.Message(), e.SystemFrom()};
    } catch (const std::bad_alloc&) {
      failure = Failure{"EOutOfMemory", "Out of memory", std::string::npos};
    } catch (const std::exception& e) {
      failure = Failure{"Exception", e.what(), std::string::npos};
    }
  }

  if (failure) {
    const std::string errorLine =
        ErrorLine(console, failure->kind, failure->message, failure->systemFrom);
    try {
      console.WriteRenderedLine(errorLine);
      console.Flush();
    } catch (const Exception&) {
      // Standard output is gone: the error must still reach someone.
      platform::WriteStderrLine(errorLine);
    }
    return kExitFailure;
  }
  try {
    console.Flush();
  } catch (const Exception& e) {
    platform::WriteStderrLine(ErrorLine(console, e.KindName(), e.Message(), e.SystemFrom()));
    return kExitFailure;
  }
  return kExitSuccess;
}

}  // namespace velkorin
