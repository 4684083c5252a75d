#include "tables/MyTablesLite.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <limits>
#include <utility>

#include "io/Errors.h"
#include "platform/Platform.h"
#include "tables/NameComparison.h"
#include "io/TextInput.h"
#include "tables/DelimitedCutter.h"
#include "tables/MyStrings.h"
#include "tables/TextEncoding.h"

namespace velkorin {
namespace {

// The loader's messages are the table's own Windows-1251 texts, whatever code pages the host
// is set to. They are written here in UTF-8 and converted while compiling; a character other
// than ASCII, Cyrillic А..я, Ё or ё stops the build.
template <size_t N>
struct Win1251Text {
  std::array<char, N> bytes{};
  size_t size = 0;

  consteval Win1251Text(const char (&utf8)[N]) {
    for (size_t i = 0; i + 1 < N; ++i) {
      const auto lead = static_cast<unsigned char>(utf8[i]);
      if (lead < 0x80) {
        bytes[size++] = utf8[i];
        continue;
      }
      if ((lead & 0xE0) != 0xC0 || i + 2 >= N) throw "not a two-byte UTF-8 sequence";
      const auto next = static_cast<unsigned char>(utf8[++i]);
      const unsigned code = (lead & 0x1Fu) << 6 | (next & 0x3Fu);
      if (code >= 0x410 && code <= 0x44F) {
        bytes[size++] = static_cast<char>(0xC0 + (code - 0x410));
      } else if (code == 0x401) {
        bytes[size++] = static_cast<char>(0xA8);
      } else if (code == 0x451) {
        bytes[size++] = static_cast<char>(0xB8);
      } else {
        throw "no Windows-1251 byte for this character";
      }
    }
  }
  std::string Text() const { return std::string(bytes.data(), size); }
};

constexpr Win1251Text kEmptyFile{"Файл пуст!"};
constexpr Win1251Text kUnknownFormat{
    "Некорректный формат данных таблицы! (невозможно определить формат)"};
constexpr Win1251Text kNoCode{"Отсутствует необходимое поле Code"};
constexpr Win1251Text kNoName{"Отсутствует необходимое поле Name"};
constexpr Win1251Text kTooManyCells{"Слишком много полей! Idx="};

// Digit substitution reverses the digits: 0<->9, 1<->8, 2<->7, 3<->6, 4<->5. Applying it twice
// gives the original line back.
constexpr std::array<char, 10> kDigitSubstitution = {'9', '8', '7', '6', '5',
                                                     '4', '3', '2', '1', '0'};

}  // namespace

TMyTable::TMyTable(std::string directory, std::string name, bool detectFormat, char delimiter,
                   char quoteChar, bool requireCodeName, bool digitSubstitution, bool deferLoad)
    : Delimiter(delimiter),
      DetectFormat(detectFormat),
      QuoteChar(quoteChar),
      DigitSubstitution(digitSubstitution),
      FileName(std::move(directory) + std::move(name) + ".csv") {
  if (!deferLoad) Load(requireCodeName);
}

std::unique_ptr<TMyTable> TMyTable::LoadFile(std::string fileName, bool detectFormat,
                                             char delimiter, char quoteChar, bool requireCodeName,
                                             bool digitSubstitution, bool detectUtf8) {
  auto table = std::make_unique<TMyTable>(std::string(), std::string(), detectFormat, delimiter,
                                          quoteChar, requireCodeName, digitSubstitution, true);
  table->FileName = std::move(fileName);
  table->DetectUtf8 = detectUtf8;
  table->Load(requireCodeName);
  return table;
}

TMyTable::~TMyTable() {
  Clear();
}

bool TMyTable::Load(bool requireCodeName) {
  RowCount = 0;
  TextInput input;  // closes the file on every way out
  input.Open(FileName);
  // The whole file decides: a table is small, and a late Cyrillic name must not be missed.
  const bool utf8 = DetectUtf8 && DetectEncoding(input, std::numeric_limits<size_t>::max(),
                                                 TextEncoding::Ansi) == TextEncoding::Utf8;
  const LineConverter converter(utf8 ? TextEncoding::Utf8 : TextEncoding::Ansi);
  std::string decoded;
  auto readLine = [&]() -> std::string_view {
    const std::string_view raw = input.ReadLine();
    if (!utf8) return raw;
    converter.ToAnsi(raw, decoded);
    return decoded;
  };

  std::string header;
  if (DetectFormat) {
    std::string_view found;
    for (;;) {
      if (input.Eof()) throw Exception(kEmptyFile.Text());
      std::string_view line = readLine();
      if (!TrimView(line).empty()) {
        found = line;
        break;
      }
    }
    if (!DetectDelimitedFormat(found, Delimiter, QuoteChar)) throw Exception(kUnknownFormat.Text());
    header = TrimLineView(found, Delimiter);
  } else if (!input.Eof()) {
    // Without detection an empty file reads as an empty header line: one unnamed column.
    header = TrimLineView(readLine(), Delimiter);
  }
  if (LastChar(header) != Delimiter) header.push_back(Delimiter);

  ColumnCount = CharCount(header, Delimiter);
  Columns.assign(static_cast<size_t>(ColumnCount), TTaggedList());
  ColumnNames.assign(static_cast<size_t>(ColumnCount), std::string());
  SplitTrimmed(header, ColumnNames, Delimiter);
  for (std::string& name : ColumnNames) name = Unquote(name, QuoteChar, QuoteRule::StripEnds);

  CodeColumn = ColumnIndex("Code");
  NameColumn = ColumnIndex("Name");
  if (requireCodeName) {
    if (CodeColumn < 0) throw Exception(kNoCode.Text());
    if (NameColumn < 0) throw Exception(kNoName.Text());
  }

  std::string line;
  for (int32_t lineIndex = 0; !input.Eof(); ++lineIndex) {
    std::string_view raw = readLine();
    if (TrimView(raw).empty()) continue;
    line.assign(TrimLineView(raw, Delimiter));
    if (LastChar(line) != Delimiter) line.push_back(Delimiter);
    if (DigitSubstitution) {
      for (char& c : line) {
        if (c >= '0' && c <= '9') c = kDigitSubstitution[static_cast<size_t>(c - '0')];
      }
    }

    // Quotes do not protect a delimiter: every delimiter ends a cell.
    int32_t column = 0;
    for (int p = 1, q; (q = CharPosFrom(Delimiter, line, p)) > 0; p = q + 1, ++column) {
      if (column == ColumnCount) {
        throw Exception(kTooManyCells.Text() + IntToStr(lineIndex) + " \"" + line + "\"");
      }
      std::string_view cell = TrimView(
          std::string_view(line).substr(static_cast<size_t>(p) - 1, static_cast<size_t>(q - p)));
      Columns[static_cast<size_t>(column)].Add(Unquote(cell, QuoteChar, QuoteRule::StripEndsKeepShort));
    }
    for (; column < ColumnCount; ++column) Columns[static_cast<size_t>(column)].Add({});
    ++RowCount;
  }
  input.Close();
  return true;
}

int32_t TMyTable::ColumnIndex(std::string_view name) const {
  for (int32_t i = 0; i < ColumnCount; ++i) {
    if (NamesEqualIgnoreCase(ColumnNames[static_cast<size_t>(i)], name)) return i;
  }
  return -1;
}

int32_t TMyTable::FindRow(int32_t column, std::string_view pattern, int32_t startRow) const {
  // The column is reached only when there is a row to search, so a cleared table answers -1.
  for (int32_t row = std::max(startRow, 0); row < RowCount; ++row) {
    if (WildMatch(Cell(column, row), pattern, true)) return row;
  }
  return -1;
}

void TMyTable::Clear() {
  // Swapping with empty vectors gives the storage back, which clear() alone would keep.
  std::vector<TTaggedList>().swap(Columns);
  std::vector<std::string>().swap(ColumnNames);
  ColumnCount = 0;
  RowCount = 0;
}

}  // namespace velkorin
