#include "app/Describe.h"

#include <memory>

#include "app/Progress.h"
#include "app/RecordReader.h"
#include "dbf/DbfFormat.h"
#include "io/OutputFile.h"
#include "platform/Platform.h"
#include "tables/MyStrings.h"

namespace velkorin {
namespace {

constexpr char kCellSeparator = ';';
constexpr char kLineEnd[] = "\r\n";
constexpr char kUnwritable = '?';
constexpr char kDraftHeader[] = "NameCSV;NameDBF;Type;Size;Default;Convert";
constexpr char kFormatHeader[] = ";Format";

bool IsAsciiLetterOrDigit(char c) {
  return IsDigit(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool HasWildcard(std::string_view name) {
  return name.find_first_of("*?") != std::string_view::npos;
}

bool NameTaken(const std::vector<std::string>& names, std::string_view name) {
  for (const std::string& taken : names) {
    if (AsciiEqualIgnoreCase(taken, name)) return true;
  }
  return false;
}

}  // namespace

std::vector<std::string> DraftFieldNames(const TTaggedList& headers) {
  constexpr size_t kMaxName = dbf::kMaxFieldNameLength;
  std::vector<std::string> names;
  for (int i = 0; i < headers.Count(); ++i) {
    const std::string& header = headers.Text(i);
    std::string name;
    bool usable = false;
    for (char c : header) {
      if (name.size() == kMaxName) break;
      usable = usable || IsAsciiLetterOrDigit(c);
      name.push_back(IsAsciiLetterOrDigit(c) ? c : '_');
    }
    const std::string base = usable ? AsciiUpper(name) : "F" + IntToStr(i + 1);
    // A clash keeps the name's start and puts the first free number at its end.
    name = base;
    for (int64_t n = 1; NameTaken(names, name); ++n) {
      const std::string number = IntToStr(n);
      name = base.substr(0, kMaxName - number.size()) + number;
    }
    names.push_back(name);
  }
  return names;
}

std::string NameCsvCell(std::string_view name) {
  std::string cell(name);
  for (char& c : cell) {
    if (c == kCellSeparator || c == '\r' || c == '\n') c = kUnwritable;
  }
  return cell;
}

std::vector<int> DraftRowOrder(const TTaggedList& headers) {
  const int count = headers.Count();
  std::vector<std::string> cells;
  std::vector<int> patterns;  // the columns whose names can match other cells
  for (int i = 0; i < count; ++i) {
    cells.push_back(NameCsvCell(headers.Text(i)));
    if (HasWildcard(headers.Text(i))) patterns.push_back(i);
  }
  std::vector<int> order;
  std::vector<bool> placed(static_cast<size_t>(count), false);
  // A row placed now comes before the rows of every column not placed yet, whose names must
  // not match it.
  auto mayComeNow = [&](int i) {
    for (int j : patterns) {
      if (j != i && !placed[static_cast<size_t>(j)] &&
          WildMatch(cells[static_cast<size_t>(i)], headers.Text(j), true))
        return false;
    }
    return true;
  };
  while (static_cast<int>(order.size()) < count) {
    int next = -1;
    int first = -1;
    for (int i = 0; i < count && next < 0; ++i) {
      if (placed[static_cast<size_t>(i)]) continue;
      if (first < 0) first = i;
      if (mayComeNow(i)) next = i;
    }
    // Names that match each other either way (the same name twice) keep the input order.
    if (next < 0) next = first;
    placed[static_cast<size_t>(next)] = true;
    order.push_back(next);
  }
  return order;
}

std::string DraftStructure(const TTaggedList& headers, std::span<const ColumnProfile> profiles) {
  const std::vector<std::string> names = DraftFieldNames(headers);
  std::vector<TDraftField> fields;
  bool formats = false;
  for (const ColumnProfile& profile : profiles) {
    fields.push_back(profile.Draft());
    formats = formats || !fields.back().format.empty();
  }
  // The Format column only when a field needs one: a plainer draft is easier to edit.
  std::string text = std::string(kDraftHeader) + (formats ? kFormatHeader : "") + kLineEnd;
  for (int i : DraftRowOrder(headers)) {
    const TDraftField& field = fields[static_cast<size_t>(i)];
    text += NameCsvCell(headers.Text(i)) + kCellSeparator + names[static_cast<size_t>(i)] +
            kCellSeparator + field.type + kCellSeparator + field.size + kCellSeparator +
            kCellSeparator;
    if (formats) text += kCellSeparator + field.format;
    text += kLineEnd;
  }
  return text;
}

void DescribeColumns(RunState& s) {
  // Every column is its own slot, tagged with its index; nothing is cased, nothing defaulted.
  RecordPlan plan;
  for (int i = 0; i < s.headerList.Count(); ++i) plan.columns.push_back({i, nullptr});
  const DateCandidates candidates;
  std::vector<ColumnProfile> profiles(plan.columns.size(), ColumnProfile(&candidates));
  RecordReader reader(s.input, {s.encoding, s.delimiter, s.quoteChar, s.options.padShortLines},
                      plan);

  s.lastTick = platform::GetTickCount();
  s.console.WriteLine("Reading file...");
  while (!reader.AtEnd()) {
    ShowProgress(s);
    const RecordReader::Outcome outcome = reader.Next();
    s.lineCounter = reader.LineCount();
    for (const std::string& warning : reader.Warnings()) s.console.WriteLine(warning);
    if (outcome != RecordReader::Outcome::Record) continue;
    for (const TMyDBF::TValue& value : reader.Values())
      profiles[static_cast<size_t>(value.tag)].Take(value.text);
  }

  const std::string text = DraftStructure(s.headerList, profiles);
  std::unique_ptr<OutputFile> file = platform::OpenOutputFile(s.structurePath);
  try {
    file->Write(text.data(), text.size());
    file->Close();
  } catch (...) {
    // A part of a draft would be refused as the user's own file on the next run.
    try {
      file->Discard();
    } catch (...) {
      // The write's failure is the one reported.
    }
    throw;
  }
  s.console.WriteLine("Described " + IntToStr(s.headerList.Count()) + " columns from " +
                      IntToStr(s.lineCounter) + " lines");
  s.console.WriteLine("Finished");
}

}  // namespace velkorin
