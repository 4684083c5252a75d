// TMyTable: a delimited text file held in memory as a table of texts, one header line naming
// the columns, stored column by column. Lookups find columns by name and rows by pattern.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tables/TaggedList.h"

namespace velkorin {

class TMyTable {
 public:
  // Reads directory + name + ".csv" unless deferLoad is set; an error from Load passes out and
  // no table results. directory carries its trailing separator.
  TMyTable(std::string directory, std::string name, bool detectFormat, char delimiter,
           char quoteChar, bool requireCodeName, bool digitSubstitution, bool deferLoad);
  // Loads fileName exactly as given (no ".csv" appended), for names whose extension case matters.
  // With detectUtf8, a file with a UTF-8 mark, or valid UTF-8 throughout with at least one
  // multi-byte sequence, is read as UTF-8 and taken to the ANSI code page.
  static std::unique_ptr<TMyTable> LoadFile(std::string fileName, bool detectFormat, char delimiter,
                                            char quoteChar, bool requireCodeName,
                                            bool digitSubstitution, bool detectUtf8 = false);
  virtual ~TMyTable();
  TMyTable(const TMyTable&) = delete;
  TMyTable& operator=(const TMyTable&) = delete;

  // Reads FileName into the table. Precondition: the table is empty. Every failure is raised.
  bool Load(bool requireCodeName);

  // Index of the first column whose name equals name without regard to case, or -1.
  int32_t ColumnIndex(std::string_view name) const;
  // First row at or after startRow whose cell in column matches pattern (WildMatch, folded),
  // or -1. Precondition: 0 <= column < ColumnCount, unless the table has no rows.
  int32_t FindRow(int32_t column, std::string_view pattern, int32_t startRow) const;
  void Clear();

  // The cell of a data row. Precondition: valid column; the row is checked by the list.
  const std::string& Cell(int32_t column, int32_t row) const {
    return Columns[static_cast<size_t>(column)].Text(row);
  }

  std::vector<TTaggedList> Columns;
  std::vector<std::string> ColumnNames;
  int32_t ColumnCount = 0;
  char Delimiter;
  bool DetectFormat;
  char QuoteChar;
  bool DigitSubstitution;
  bool DetectUtf8 = false;
  int32_t RowCount = 0;
  int32_t CodeColumn = -1;
  int32_t NameColumn = -1;
  std::string FileName;
};

}  // namespace velkorin
