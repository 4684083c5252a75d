// TMyTable loading a file of any bytes. The file's last byte also picks the loader's options:
// bit 0 requires the Code and Name columns, bit 1 substitutes digits, and bits 2-4 all set turn
// format detection off (semicolon and double quote given instead).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "fuzz/FuzzSupport.h"
#include "io/Errors.h"
#include "tables/MyStrings.h"
#include "tables/MyTablesLite.h"

using namespace velkorin;
using fuzz::Check;

namespace {
// Caps the lookups per column, so a long table does not cost two searches for each cell; later
// rows still get the delimiter check.
constexpr int32_t kRowsLookedUp = 8;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The byte is read but not removed, so the loader sees it as file content too. An empty input
  // gives 0: no flags set and detection on.
  const uint8_t options = size > 0 ? data[size - 1] : 0;
  const bool requireCodeName = options & 1u;
  const bool digitSubstitution = options & 2u;
  // Detection stops only when all three bits are set: 0x1C turns it off, while 0x0C leaves it on.
  const bool detect = (options & 0x1Cu) != 0x1Cu;

  const std::string file = fuzz::ScratchDir().File("table.csv");
  test::WriteFile(file, std::string_view(reinterpret_cast<const char*>(data), size));
  std::unique_ptr<TMyTable> table;
  try {
    table = TMyTable::LoadFile(file, detect, ';', '"', requireCodeName, digitSubstitution);
  } catch (const Exception&) {
    // Other exception types are not caught here, so they end the process and count as findings.
    return 0;  // the loader's own errors are expected for most inputs
  }

  const TMyTable& t = *table;
  Check(t.ColumnCount >= 1, "at least one column");
  Check(t.RowCount >= 0, "a row count");
  // Checked before the loop below, which indexes both containers up to ColumnCount.
  Check(t.Columns.size() == static_cast<size_t>(t.ColumnCount) &&
            t.ColumnNames.size() == static_cast<size_t>(t.ColumnCount),
        "one list and one name per column");
  if (detect) {
    Check(t.Delimiter == ',' || t.Delimiter == ';' || t.Delimiter == '\t', "a detected delimiter");
    Check(t.QuoteChar == '\0' || t.QuoteChar == '"' || t.QuoteChar == '\'', "a detected quote");
  }
  if (requireCodeName) Check(t.CodeColumn >= 0 && t.NameColumn >= 0, "Code and Name are there");

  for (int32_t c = 0; c < t.ColumnCount; ++c) {
    const std::string& name = t.ColumnNames[static_cast<size_t>(c)];
    Check(name.find(t.Delimiter) == std::string::npos, "a name holds no delimiter", name);
    const int32_t found = t.ColumnIndex(name);
    // Names may repeat, so an earlier column is accepted: with A, B, A, looking up column 2 may
    // give 0.
    Check(found >= 0 && found <= c, "a column is found by its own name", name);
    Check(t.Columns[static_cast<size_t>(c)].Count() == t.RowCount, "every column has every row");
    for (int32_t r = 0; r < t.RowCount; ++r) {
      const std::string& cell = t.Cell(c, r);
      Check(cell.find(t.Delimiter) == std::string::npos, "a cell holds no delimiter", cell);
      if (digitSubstitution) continue;
      if (r < kRowsLookedUp) {
        const int32_t row = t.FindRow(c, cell, -1);
        // An equal cell higher up may match first: if rows 2 and 5 hold the same text, 2 is
        // accepted for row 5.
        Check(row >= 0 && row <= r, "a row is found by its own cell", cell);
        // Starting at r rules out earlier duplicates, so the start row itself must be the match.
        Check(t.FindRow(c, cell, r) == r, "searching from a row finds that row", cell);
      }
    }
  }
  return 0;
}
