/*
 * Loads small delimited files into TMyTable and compares the detected format, the names, the
 * cells, the error texts and the lookups with written-out values. In most tests the content goes
 * through LoadText, which writes it to a temporary directory and runs the loading constructor;
 * RowsOf then turns the table into plain rows, or FailureOf turns the raised error into a kind and
 * a message. Loading and error cases are value-parameterised, so each row runs as a test of its
 * own. Lookups use a fixture file that is loaded afresh for each test.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "io/Errors.h"
#include "tables/MyTablesLite.h"

namespace velkorin {
namespace {

using Rows = std::vector<std::vector<std::string>>;
using Names = std::vector<std::string>;

// The slash at the end is needed: the constructor joins directory, name and ".csv" without adding
// a separator.
const std::string kFixtures = std::string(VELKORIN_FIXTURES) + "/tables/";

// The loader's messages, as Windows-1251 bytes.
// "Файл пуст!"
const std::string kEmptyFile = "\xD4\xE0\xE9\xEB \xEF\xF3\xF1\xF2!";
// "Некорректный формат данных таблицы! (невозможно определить формат)"
const std::string kUnknownFormat =
    "\xCD\xE5\xEA\xEE\xF0\xF0\xE5\xEA\xF2\xED\xFB\xE9 \xF4\xEE\xF0\xEC\xE0\xF2 "
    "\xE4\xE0\xED\xED\xFB\xF5 \xF2\xE0\xE1\xEB\xE8\xF6\xFB! (\xED\xE5\xE2\xEE\xE7\xEC\xEE\xE6"
    "\xED\xEE \xEE\xEF\xF0\xE5\xE4\xE5\xEB\xE8\xF2\xFC \xF4\xEE\xF0\xEC\xE0\xF2)";
// "Отсутствует необходимое поле Code" / "... Name"
const std::string kNoCode =
    "\xCE\xF2\xF1\xF3\xF2\xF1\xF2\xE2\xF3\xE5\xF2 \xED\xE5\xEE\xE1\xF5\xEE\xE4\xE8\xEC\xEE\xE5 "
    "\xEF\xEE\xEB\xE5 Code";
const std::string kNoName =
    "\xCE\xF2\xF1\xF3\xF2\xF1\xF2\xE2\xF3\xE5\xF2 \xED\xE5\xEE\xE1\xF5\xEE\xE4\xE8\xEC\xEE\xE5 "
    "\xEF\xEE\xEB\xE5 Name";
// "Слишком много полей! Idx="
const std::string kTooMany =
    "\xD1\xEB\xE8\xF8\xEA\xEE\xEC \xEC\xED\xEE\xE3\xEE \xEF\xEE\xEB\xE5\xE9! Idx=";

// The cases fill these members by position, so reordering them would silently change what the
// brace lists mean. An empty list gives the defaults: detection on, with neither the required
// columns nor the digit substitution.
struct Options {
  bool detect = true;
  char delimiter = ';';
  char quote = '\0';
  bool requireCodeName = false;
  bool digits = false;
};

// Writes content as t.csv into dir and loads it through the eight-argument constructor.
std::unique_ptr<TMyTable> LoadText(const test::TempDir& dir, const std::string& content,
                                   Options o = {}) {
  // The name is always t.csv, so a second call with the same directory overwrites the first file.
  // The constructor gets "t" alone, because it adds the extension itself. Its last argument is
  // false, which makes it load at once, so load errors leave this function as exceptions.
  test::WriteFile(dir.File("t.csv"), content);
  return std::make_unique<TMyTable>(dir.Path().string() + "/", "t", o.detect, o.delimiter, o.quote,
                                    o.requireCodeName, o.digits, false);
}

// The table stores its cells by column and Cell takes the column first; this turns them into rows,
// so that the expected values can be written in the order of the file's lines.
Rows RowsOf(const TMyTable& t) {
  Rows rows(static_cast<size_t>(t.RowCount));
  for (int32_t r = 0; r < t.RowCount; ++r) {
    for (int32_t c = 0; c < t.ColumnCount; ++c)
      rows[static_cast<size_t>(r)].push_back(t.Cell(c, r));
  }
  return rows;
}

struct Failure {
  std::string kind;
  std::string message;
};

// Runs the action and hands back the kind and message of the Exception it raises, derived kinds
// included; other exception types pass through to the test framework. If nothing is raised, the
// test is marked as failed and both texts come back empty.
Failure FailureOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const Exception& e) {
    return {e.KindName(), e.Message()};
  }
  ADD_FAILURE() << "no error raised";
  return {};
}

// ---- format detection, names and cells -------------------------------------------------------

struct LoadCase {
  // The title becomes the last part of the test's name, so it has to be unique within the suite
  // and made of letters and digits only. The delimiter and quote here are the ones expected after
  // loading; those passed in are part of options.
  const char* title;
  std::string content;
  Options options;
  char delimiter;
  char quote;
  Names names;
  Rows rows;
};

// GoogleTest finds this by argument-dependent lookup and uses it to show the parameter; without it
// a failure would print the struct as raw bytes.
void PrintTo(const LoadCase& c, std::ostream* os) {
  *os << c.title;
}

class MyTablesLiteLoad : public ::testing::TestWithParam<LoadCase> {};

// A short row is filled up with empty cells: "1" under A;B gives "1" and "". A delimiter at the
// end closes the last cell and opens no new one, so "1;;" has two cells and fits, as does ";" with
// two empty ones.
TEST_P(MyTablesLiteLoad, ReadsTable) {
  const LoadCase& c = GetParam();
  test::TempDir dir;
  auto t = LoadText(dir, c.content, c.options);
  EXPECT_EQ(t->Delimiter, c.delimiter);
  EXPECT_EQ(t->QuoteChar, c.quote);
  EXPECT_EQ(t->ColumnNames, c.names);
  EXPECT_EQ(t->ColumnCount, static_cast<int32_t>(c.names.size()));
  EXPECT_EQ(RowsOf(*t), c.rows);
  // The columns are separate lists, so a row missing in one of them would shift its later cells
  // against the others; equal lengths rule that out.
  for (const TTaggedList& column : t->Columns) EXPECT_EQ(column.Count(), t->RowCount);
}

// Switches detection off, so the given delimiter and quote are used as they are and the very first
// line is the header, even a blank one.
Options NoDetect(char delimiter, char quote) {
  return {false, delimiter, quote, false, false};
}
// Keeps detection on and turns on the substitution, in which each digit d of a data line is read
// as 9 - d: 1209 becomes 8790.
Options Digits() {
  return {true, ';', '\0', false, true};
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Tables, MyTablesLiteLoad,
    ::testing::Values(
        // title, content, options, delimiter, quote, names, rows
        LoadCase{"BlankLinesBeforeHeader", "\r\n  \t\r\n\x01\nA;B\r\n1;2\r\n", {}, ';', '\0',
                 {"A", "B"}, {{"1", "2"}}},
        LoadCase{"CrOnlyLineEnds", "A;B\r1;2\r3;4\r", {}, ';', '\0', {"A", "B"},
                 {{"1", "2"}, {"3", "4"}}},
        LoadCase{"CommaBeatsSemicolon", "A;B,C\n1;2,3\n", {}, ',', '\0',
                 {"A;B", "C"}, {{"1;2", "3"}}},
        LoadCase{"SemicolonBeatsTab", "A;B\tC\n1;2\t3\n", {}, ';', '\0',
                 {"A", "B\tC"}, {{"1", "2\t3"}}},
        LoadCase{"ApostropheHeader", "'A';'B'\n'x';\"y\"\n", {}, ';', '\'',
                 {"A", "B"}, {{"x", "\"y\""}}},
        LoadCase{"DoubleQuoteHeader", "\"A\",\"B\"\n\"x\",'y'\n", {}, ',', '"',
                 {"A", "B"}, {{"x", "'y'"}}},
        LoadCase{"LetterHeaderKeepsQuotes", "A;\"B\"\n1;\"2\"\n", {}, ';', '\0',
                 {"A", "\"B\""}, {{"1", "\"2\""}}},
        LoadCase{"ShortRows", "A;B\n1\n1;;\n;\n", {}, ';', '\0',
                 {"A", "B"}, {{"1", ""}, {"1", ""}, {"", ""}}},
        LoadCase{"BlankDataLinesSkipped", "A;B\n\n \t \n1;2\n\n", {}, ';', '\0',
                 {"A", "B"}, {{"1", "2"}}},
        LoadCase{"CellsTrimmed", "A;B\n  1 ;\t2\t\n", {}, ';', '\0',
                 {"A", "B"}, {{"1", "2"}}},
        LoadCase{"HeaderOnly", "A;B;\n", {}, ';', '\0',
                 {"A", "B"}, {}},
        LoadCase{"EmptyNames", "A;;B\n1;2;3\n", {}, ';', '\0',
                 {"A", "", "B"}, {{"1", "2", "3"}}},
        // A name needs only to begin with the quote; it loses its first and last characters.
        LoadCase{"NameUnquoting", "\"A\";\"\";\";\"B;\"Cx;\" s \"\n", {}, ';', '"',
                 {"A", "", "", "", "C", " s "}, {}},
        // A cell needs more than two characters; exactly two quotes is an empty cell.
        LoadCase{"CellUnquoting",
                 "\"A\";B;C;D;E;F\n\"\";\"x;\";\" x \";\"ab;\"\"\"\n", {}, ';', '"',
                 {"A", "B", "C", "D", "E", "F"}, {{"", "\"x", "\"", " x ", "a", "\""}}},
        LoadCase{"QuotedDelimiterStillCuts", "\"A\";\"B\"\n\"1;5\"\n", {}, ';', '"',
                 {"A", "B"}, {{"\"1", "5\""}}},
        LoadCase{"OtherQuoteUntouched", "'A';B\n\"\";''\n", {}, ';', '\'',
                 {"A", "B"}, {{"\"\"", ""}}},
        // TAB as delimiter: TABs at the line's ends keep empty cells in their columns.
        LoadCase{"TabKeepsEmptyEdgeCells",
                 "A\tB\tC\n\t2\t3\n1\t\t\n \t2\t \n\t\t\n", {}, '\t', '\0',
                 {"A", "B", "C"}, {{"", "2", "3"}, {"1", "", ""}, {"", "2", ""}}},
        LoadCase{"TabHeaderEmptyEdgeNames", "\tB\t\t\r\n1\t2\t3\n", {}, '\t', '\0',
                 {"", "B", ""}, {{"1", "2", "3"}}},
        LoadCase{"TabHeaderQuoteAfterEmptyName", "\t'B'\n\t'2'\n", {}, '\t', '\'',
                 {"", "B"}, {{"", "2"}}},
        LoadCase{"TabGivenWithoutDetection", "A\tB\n\t'2'\n", NoDetect('\t', '\''), '\t', '\'',
                 {"A", "B"}, {{"", "2"}}},
        LoadCase{"NoDetectionTakesFirstLine", "A,B;C\n1,2;'3'\n", NoDetect(';', '\''), ';', '\'',
                 {"A,B", "C"}, {{"1,2", "3"}}},
        LoadCase{"NoDetectionBlankFirstLine", "\nA\n", NoDetect(';', '\0'), ';', '\0',
                 {""}, {{"A"}}},
        // Digits 0..9 become 9..0 in data lines only.
        LoadCase{"DigitSubstitution", "A1;B\n1209;x5\n", Digits(), ';', '\0',
                 {"A1", "B"}, {{"8790", "x4"}}}),
    [](const ::testing::TestParamInfo<LoadCase>& info) { return info.param.title; });
// clang-format on

TEST(MyTablesLite, NoDetectionOnEmptyFileGivesOneEmptyColumn) {
  test::TempDir dir;
  // With detection on, the same empty content raises kEmptyFile. Without it the missing header
  // counts as an empty line, which gives one column with an empty name.
  auto t = LoadText(dir, "", NoDetect(';', '\0'));
  EXPECT_EQ(t->ColumnNames, Names{""});
  EXPECT_EQ(t->RowCount, 0);
}

TEST(MyTablesLite, CodeAndNameColumns) {
  struct Case {
    std::string content;
    int32_t code;
    int32_t name;
  };
  // Case is ignored and the first match wins: in "X;NAME;Code;code" the code column is 2, not 3. A
  // column that is absent is reported as -1.
  for (const Case& c :
       {Case{"code;name\n", 0, 1}, Case{"X;NAME;Code;code\n", 2, 1}, Case{"A;B\n", -1, -1}}) {
    test::TempDir dir;
    // The columns are required only in the rows that have both; for "A;B" the load would otherwise
    // raise an error before the -1 values could be checked.
    auto t = LoadText(dir, c.content, {true, ';', '\0', c.code >= 0 && c.name >= 0, false});
    EXPECT_EQ(t->CodeColumn, c.code) << c.content;
    EXPECT_EQ(t->NameColumn, c.name) << c.content;
  }
}

// ---- failures -----------------------------------------------------------------------------

struct ErrorCase {
  // The message is compared as a whole, including the line index and the quoted line that follow
  // kTooMany.
  const char* title;
  std::string content;
  Options options;
  std::string message;
};

void PrintTo(const ErrorCase& c, std::ostream* os) {
  *os << c.title;
}

class MyTablesLiteErrors : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(MyTablesLiteErrors, RaisesMessage) {
  const ErrorCase& c = GetParam();
  test::TempDir dir;
  Failure f = FailureOf([&] { LoadText(dir, c.content, c.options); });
  EXPECT_EQ(f.kind, "Exception");
  EXPECT_EQ(f.message, c.message);
}

// Detection stays on and both the Code and the Name column have to be present.
Options Require() {
  return {true, ';', '\0', true, false};
}

// The index after kTooMany counts from 0 at the line after the header and includes blank lines: in
// TooManyCountsBlankLines an empty line, " 1;2 " and a blank one come first, hence 3. The quoted
// line is the one being cut, after trimming, digit substitution and the adding of a final
// delimiter where there was none. When Code and Name are both absent, Code is the one reported.
// AllBlank counts as empty despite its ";", because the text ends at the \x1A before it.
INSTANTIATE_TEST_SUITE_P(
    Tables, MyTablesLiteErrors,
    ::testing::Values(
        ErrorCase{"EmptyFile", "", {}, kEmptyFile},
        ErrorCase{"AllBlank", " \r\n\t\r\n\x01\x1A;", {}, kEmptyFile},
        ErrorCase{"NoDelimiter", "\nName Code\n1;2\n", {}, kUnknownFormat},
        ErrorCase{"NoCode", "Name;B\n", Require(), kNoCode},
        ErrorCase{"NeitherNamesCode", "A;B\n", Require(), kNoCode},
        ErrorCase{"NoName", "Code;Names\n", Require(), kNoName},
        ErrorCase{"TooManyCells", "A;B\n1;2;3\n", {}, kTooMany + "0 \"1;2;3;\""},
        ErrorCase{"TooManyCountsBlankLines",
                  "\n\nA;B\n\n 1;2 \n \n1;2;3;4;\n",
                  {},
                  kTooMany + "3 \"1;2;3;4;\""},
        ErrorCase{"TooManyTabEdge", "A\tB\n\t1\t2 \n", {}, kTooMany + "0 \"\t1\t2\t\""},
        ErrorCase{"TooManySubstituted", "A;B\n1;2;3\n", Digits(), kTooMany + "0 \"8;7;6;\""}),
    [](const ::testing::TestParamInfo<ErrorCase>& info) { return info.param.title; });

TEST(MyTablesLite, MissingFileIsInOutError) {
  test::TempDir dir;
  Failure f = FailureOf(
      [&] { TMyTable(dir.Path().string() + "/", "none", true, ';', 0, false, false, false); });
  // A file that cannot be found has its own kind, so callers can tell it from a file with bad
  // content, which raises a plain Exception.
  EXPECT_EQ(f.kind, "EInOutError");
  EXPECT_EQ(f.message, "File not found");
}

#ifndef _WIN32  // counts the open files in /proc
// Every failed load has closed its file again.
TEST(MyTablesLite, FailedLoadsCloseTheFile) {
  // Reading the directory needs a descriptor of its own, which is counted too. It adds the same
  // one to both counts, so their comparison still holds.
  auto openFiles = [] {
    auto it = std::filesystem::directory_iterator("/proc/self/fd");
    return std::distance(it, std::filesystem::directory_iterator());
  };
  test::TempDir dir;
  const auto before = openFiles();
  // The four contents stop the load at different points: no header at all, no delimiter in the
  // header, no Code column, and a data row with three cells under two names.
  for (const char* content : {"", "AB\n", "A;B\n", "Code;Name\n1;2;3\n"}) {
    EXPECT_THROW(LoadText(dir, content, Require()), Exception) << content;
  }
  EXPECT_EQ(openFiles(), before);
}
#endif

// Construction that fails after rows were stored leaves nothing behind (ASan reports leaks).
TEST(MyTablesLite, FailedConstructionLeavesNoTable) {
  test::TempDir dir;
  std::unique_ptr<TMyTable> t;
  // Two rows are already stored when the third, with three cells, raises the error. The exception
  // leaves before the assignment to t, so t stays null and the half-filled table has to be freed
  // during unwinding.
  EXPECT_THROW(t = LoadText(dir, "A;B\n1;2\n3;4\n5;6;7\n"), Exception);
  EXPECT_EQ(t, nullptr);
}

// ---- file names -----------------------------------------------------------------------------

TEST(MyTablesLite, ConstructorAppendsCsvToAnyName) {
  // An extension already in the name is kept and ".csv" is added after it, so a.txt stands for the
  // file a.txt.csv.
  TMyTable t(kFixtures, "a.txt", true, ';', 0, false, false, false);
  EXPECT_EQ(t.FileName, kFixtures + "a.txt.csv");
  EXPECT_EQ(RowsOf(t), (Rows{{"1", "2"}}));
}

TEST(MyTablesLite, DeferLoadOnlySetsMembers) {
  // The last argument puts off loading, so neither the missing directory nor the required columns
  // raise an error. The column indexes start at -1, because 0 would be a valid column.
  TMyTable t("dir/", "missing", false, ',', '\'', true, true, true);
  EXPECT_EQ(t.FileName, "dir/missing.csv");
  EXPECT_EQ(t.Delimiter, ',');
  EXPECT_EQ(t.QuoteChar, '\'');
  EXPECT_FALSE(t.DetectFormat);
  EXPECT_TRUE(t.DigitSubstitution);
  EXPECT_EQ(t.ColumnCount, 0);
  EXPECT_EQ(t.RowCount, 0);
  EXPECT_EQ(t.CodeColumn, -1);
  EXPECT_EQ(t.NameColumn, -1);
  EXPECT_TRUE(t.Columns.empty());
  EXPECT_TRUE(t.ColumnNames.empty());
}

TEST(MyTablesLite, LoadFileOpensTheNameAsGiven) {
  test::TempDir dir;
  test::WriteFile(dir.File("S.CSV"), "Code;Name\n1;x\n");
  test::WriteFile(dir.File("plain"), "A,B\n1,2\n");

  // LoadFile takes a complete path and adds nothing to it, so "S.CSV" and "plain" open as they
  // are, while the constructor would look for "S.csv" and "plain.csv".
  auto s = TMyTable::LoadFile(dir.File("S.CSV"), true, ';', 0, true, false);
  EXPECT_EQ(s->FileName, dir.File("S.CSV"));
  EXPECT_EQ(RowsOf(*s), (Rows{{"1", "x"}}));
  EXPECT_EQ(TMyTable::LoadFile(dir.File("plain"), true, ';', 0, false, false)->ColumnCount, 2);

#ifndef _WIN32  // names that differ in case only are one file on Windows
  EXPECT_EQ(FailureOf([&] {
              TMyTable(dir.Path().string() + "/", "S", true, ';', 0, false, false, false);
            }).message,
            "File not found");
#endif
  EXPECT_EQ(
      FailureOf([&] { TMyTable::LoadFile(dir.File("plain"), true, ';', 0, true, false); }).message,
      kNoCode);
}

// ---- lookups --------------------------------------------------------------------------------

class MyTablesLiteLookup : public ::testing::Test {
 protected:
  // Columns NameCSV;Size;SIZE;(empty);Type;Имя (1251); NameCSV rows:
  // 0 Code, 1 FirstName, 2 (empty), 3 LastName, 4 code, 5 A*
  TMyTable table_{kFixtures, "lookup", true, ';', 0, false, false, false};
};

// Names are compared whole and without regard to case, Cyrillic included. Size and SIZE are
// therefore the same name to a lookup, and both spellings give the first of them, column 1. An
// empty name is an ordinary key and finds the column whose header is empty.
TEST_F(MyTablesLiteLookup, ColumnIndex) {
  struct Case {
    std::string name;
    int32_t index;
  };
  for (const Case& c : {Case{"NameCSV", 0}, Case{"namecsv", 0}, Case{"type", 4}, Case{"SIZE", 1},
                        Case{"size", 1}, Case{"Siz", -1}, Case{"Sizes", -1}, Case{"", 3},
                        Case{"\xC8\xCC\xDF", 5} /* ИМЯ */, Case{"Type ", -1}}) {
    EXPECT_EQ(table_.ColumnIndex(c.name), c.index) << c.name;
  }
}

TEST_F(MyTablesLiteLookup, FindRow) {
  struct Case {
    std::string pattern;
    int32_t start;
    int32_t row;
  };
  // The search includes the start row: "*" from 2 gives 2. A negative start means row 0, and one
  // past the last row finds nothing. To go on after a hit, pass the found row plus one. Wildcards
  // count in the pattern only: the cell "A*" in row 5 is found by "A*" but not by "Abc".
  for (const Case& c :
       {Case{"code", -1, 0}, Case{"CODE", 1, 4}, Case{"Cod", -1, -1}, Case{"*", -1, 0},
        Case{"*", 2, 2}, Case{"", -1, 2}, Case{"", 3, -1}, Case{"*name", -5, 1},
        Case{"*name", 2, 3}, Case{"F?RSTNAME", 0, 1}, Case{"A*", 0, 5}, Case{"Abc", 0, -1},
        Case{"code", 6, -1}, Case{"code", 100, -1}}) {
    EXPECT_EQ(table_.FindRow(0, c.pattern, c.start), c.row) << c.pattern << " from " << c.start;
  }
}

TEST(MyTablesLite, LookupsOnEmptyTables) {
  test::TempDir dir;
  auto t = LoadText(dir, "A;B\n");
  EXPECT_EQ(t->FindRow(0, "*", -1), -1);
  // This table was never loaded and has no columns, so even the empty name, which can match an
  // empty header in a loaded table, gives -1.
  TMyTable none("", "x", true, ';', 0, false, false, true);
  EXPECT_EQ(none.ColumnIndex(""), -1);
}

TEST(MyTablesLite, ClearKeepsSettingsAndAllowsReload) {
  TMyTable t("", "", true, ';', 0, false, false, true);
  test::TempDir dir;
  test::WriteFile(dir.File("c.csv"), "Name;x;Code\n1;2;3\n");
  // The path is set on the member directly, so it needs its full name with the extension; Load
  // reads it from there.
  t.FileName = dir.File("c.csv");
  ASSERT_TRUE(t.Load(true));

  t.Clear();
  EXPECT_EQ(t.ColumnCount, 0);
  EXPECT_EQ(t.RowCount, 0);
  EXPECT_TRUE(t.Columns.empty());
  EXPECT_TRUE(t.ColumnNames.empty());
  EXPECT_EQ(t.ColumnIndex("Name"), -1);
  EXPECT_EQ(t.FindRow(0, "*", -1), -1);
  // The two column indexes survive Clear although the columns are gone. Test ColumnCount, not
  // these, to see whether the table holds data.
  EXPECT_EQ(t.CodeColumn, 2);
  EXPECT_EQ(t.NameColumn, 0);
  EXPECT_EQ(t.FileName, dir.File("c.csv"));
  // Clearing an already empty table must do no harm, and the reload below has to work after it.
  t.Clear();

  ASSERT_TRUE(t.Load(false));
  // The single row shows that the reload started from empty lists; rows left from the first load
  // would appear here as well.
  EXPECT_EQ(RowsOf(t), (Rows{{"1", "2", "3"}}));
}

}  // namespace
}  // namespace velkorin
