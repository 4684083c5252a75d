#include "app/Velkorin.h"

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <optional>

#include "app/LossReport.h"
#include "app/Describe.h"
#include "app/Options.h"
#include "app/ParallelRecords.h"
#include "app/Progress.h"
#include "app/RecordCommit.h"
#include "app/RecordReader.h"
#include "app/RunState.h"
#include "dbf/FieldTypes.h"
#include "dbf/LanguageDriver.h"
#include "dbf/MyDBFLite.h"
#include "files/MyFilesLite.h"
#include "io/Console.h"
#include "io/Errors.h"
#include "io/FirstFailure.h"
#include "platform/Platform.h"
#include "tables/CodePageText.h"
#include "tables/DelimitedCutter.h"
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
constexpr size_t kDescribeArguments = 2;  // --describe: the CSV and the structure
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
  const bool describe = s.options.describe;
  if (args.size() < (describe ? kDescribeArguments : size_t{kRequiredArguments}))
    throw Exception("Incorrect input parameters!");
  s.inputPath = ResolvePath(s.nameBase, args[0], true, true, false);
  if (!describe) s.outputPath = ResolvePath(s.nameBase, args[1], false, true, false);
  s.structurePath = ResolvePath(s.nameBase, args[describe ? 1 : 2], false, true, false);
  if (!AsciiEqualIgnoreCase(ExtractFileExt(s.structurePath), kStructureExtension))
    throw Exception("Structure file must have .CSV extension!");
  // A structure file may hold the user's edits: a draft never replaces one.
  if (describe && FileExists(s.structurePath))
    throw Exception("Structure file already exists: " + s.structurePath);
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
    s.colFormat = s.structure->ColumnIndex("Format");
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

// How the input's lines are written, as far as the header analysis has found.
InputFormat Format(const RunState& s) {
  return {s.encoding, s.delimiter, s.quoteChar, s.options.padShortLines,
          s.options.keepApostrophes};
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

  // The names are cut and cleaned as the values will be; the list entry and the structure
  // lookup use the same cleaned name.
  CutHeaderNames(ansiLine, Format(s), s.headerList);
}

// Each header name's structure row: the first whose NameCSV the name matches.
void MatchHeader(RunState& s) {
  for (int i = 0; i < s.headerList.Count(); ++i)
    s.headerList.SetTag(i, s.structure->FindRow(s.colNameCSV, s.headerList.Text(i), -1));
}

// ---- field layout ----

// A row's default as the records take it: trimmed, and in the OEM code page, as input values
// are, where the field's type says so. Precondition: a Default column, and the row's field
// defined.
std::string RecordDefault(const RunState& s, int32_t row) {
  assert(s.colDefault >= 0 && row < s.dbf->Fields.Count());
  std::string value = Trim(s.structure->Cell(s.colDefault, row));
  if (s.dbf->Fields.Items(row).Type().defaultRule == TDefaultRule::OemValue)
    AnsiToOemInPlace(value);
  return value;
}

void LayOutFields(RunState& s) {
  // Removing the output must never destroy the input being read (Windows refuses by its
  // sharing rules; elsewhere this check does).
  if (!s.inputPath.empty() && platform::SameFile(s.inputPath, s.outputPath))
    throw Exception("Unable to create DBF file");
  // The writer locks the file before it changes a byte of it (an old file is emptied only then).
  const bool append = s.options.append && FileExists(s.outputPath);
  s.dbf = append ? std::make_unique<TMyDBF>(s.outputPath, kAppendToTable)
                 : std::make_unique<TMyDBF>(s.outputPath);
  s.dbf->LanguageDriver = s.languageDriver;
  s.dbf->EmptyFill = s.options.blankFill ? TEmptyFill::Blanks : TEmptyFill::Zeros;
  const TMyTable& st = *s.structure;
  for (int32_t row = 0; row < st.RowCount; ++row) {
    const std::string& fieldName = st.Cell(s.colNameDBF, row);
    const std::string& typeText = st.Cell(s.colType, row);
    const std::string& source = st.Cell(s.colNameCSV, row);
    const std::string options = s.colConvert >= 0 ? AsciiUpper(st.Cell(s.colConvert, row)) : "";

    if (s.headerList.IndexOfText(source) < 0) {
      if (Pos("VIRTUAL", options) == 0) throw Exception("Field not found in input CSV file: " + source);
      s.console.WriteLine({"***Warning: Field not found in input CSV file: ", AnsiText(source)});
    }
    const char letter = typeText.empty() ? DefaultFieldType().letter : typeText[0];
    // The type reads its size from the cell; a letter no type has is refused by Add, after the
    // name's checks.
    const TFieldType* type = FindFieldType(letter);
    const TFieldSize size = type != nullptr ? type->sizeFromCell(st.Cell(s.colSize, row), fieldName)
                                            : TFieldSize{0, 0};
    TMyDBFField& field =
        s.dbf->Fields.Add(fieldName, letter, static_cast<uint8_t>(size.width & 0xFF),
                          static_cast<uint8_t>(size.decimals));
    // The pattern is read once here, in the code page of the values it reads; before the
    // default, which is read by it.
    if (s.colFormat >= 0) {
      const std::string pattern = Trim(st.Cell(s.colFormat, row));
      if (!pattern.empty() && !field.SetFormat(AnsiToOem(pattern)))
        throw Exception("Invalid format for field " + fieldName + ": " + pattern);
    }
    // A default that every record would warn about is refused once, here.
    if (s.colDefault >= 0 && field.Type().defaultRule == TDefaultRule::OemValue &&
        field.ProblemWith(RecordDefault(s, row)).has_value())
      throw Exception("Invalid default for field " + fieldName + ": " +
                      Trim(st.Cell(s.colDefault, row)));
    if (!append) s.dbf->WriteStructure();
  }
  if (append) s.dbf->MatchStructure();
}

// ---- record loop ----

// What becomes of each input column (its field, its casing) and the defaults of the rows no
// column feeds.
void PlanRecords(const RunState& s, RecordPlan& plan) {
  const TMyTable& st = *s.structure;
  for (int i = 0; i < s.headerList.Count(); ++i) {
    const int32_t tag = s.headerList.Tag(i);
    const unsigned char* casing = nullptr;
    // Casing is for the types that take it: a number or a logical word reads the same in any case.
    if (tag >= 0 && s.colConvert >= 0 && s.dbf->Fields.Items(tag).Type().takesCasing) {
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

// One record per input line: the progress shown now and then, the reader's record, the writer's
// append, the warnings; after the last line, the report of what was lost.
void ConvertRecords(RunState& s) {
  RecordPlan plan;
  PlanRecords(s, plan);
  LossReport losses;

  s.lastTick = platform::GetTickCount();
  s.console.WriteLine("Reading file...");
  const unsigned threads = s.options.threads != 0 ? s.options.threads : DefaultThreads();
  if (threads < 2 || !ConvertsInParallel(*s.dbf)) {
    RecordReader reader(s.input, Format(s), plan);
    ConvertLinesUntil(s, reader, losses, [&reader] { return reader.AtEnd(); });
  } else {
    ConvertInParallel(s, Format(s), plan, {threads, s.options.blockLines}, losses);
  }
  if (!losses.Empty()) {
    for (const std::string& line :
         losses.Lines(s.dbf->Fields, platform::CodePages().OemCodePage, s.dbf->EmptyFill))
      s.console.WriteLine({AnsiText(line)});
  }
  s.console.WriteLine("Processed total: " + IntToStr(s.lineCounter));
  s.console.WriteLine("Finished");
}

void Run(RunState& s) {
  StartUp(s);
  if (s.options.describe) {
    AnalyseHeader(s);
    DescribeColumns(s);
    return;
  }
  ReadStructure(s);
  AnalyseHeader(s);
  MatchHeader(s);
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
  TFirstFailure steps;
  steps.Attempt([this] {
    if (dbf) {
      auto writer = std::move(dbf);
      writer->Close();
    }
  });
  steps.Attempt([this] { input.Close(); });
  headerList.Clear();
  structure.reset();
  steps.Rethrow();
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
        // A run that appends leaves the table as it found it.
        if (state.dbf) state.dbf->Abandon();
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
