// The describe stage: reads the input's records once, as the conversion reads them, and writes
// a structure description that holds every value (the draft the user then edits or uses).
#pragma once

#include <span>
#include <string>
#include <vector>

#include "app/ColumnProfile.h"
#include "app/RunState.h"
#include "tables/TaggedList.h"

namespace velkorin {

// The NameDBF cells for the header names, in order: upper case ASCII letters, digits and "_"
// (anything else as "_"), at most dbf::kMaxFieldNameLength bytes, "F" and the column's number
// (from 1) for a name without a letter or digit, a number at the end for a clash.
std::vector<std::string> DraftFieldNames(const TTaggedList& headers);

// The NameCSV cell for a header name: the name itself, with "?" for each byte a cell of the
// structure cannot hold (";", line ends).
std::string NameCsvCell(std::string_view name);

// The order of the draft's rows, as column indexes: the input order, except that a row whose
// NameCSV an earlier header name would match as a pattern ("*", "?") comes after that column's
// row, so that each header name finds its own row first.
std::vector<int> DraftRowOrder(const TTaggedList& headers);

// The structure description for the columns, in the ANSI code page as the header names are:
// the header NameCSV;NameDBF;Type;Size;Default;Convert (and ;Format when some field needs one)
// and one row per column, CR LF after each.
// Precondition: one profile per header name.
std::string DraftStructure(const TTaggedList& headers, std::span<const ColumnProfile> profiles);

// Reads the records after the header (the input is open at them) with progress lines, writes
// the draft to s.structurePath and says "Described N columns from M lines" and "Finished".
void DescribeColumns(RunState& s);

}  // namespace velkorin
