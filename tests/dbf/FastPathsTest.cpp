// The record path's fast paths (usual dates, plain amounts, the writer's plan) against the general
// path: tricky values written with the fast paths on and off give the bytes written out here, and
// whole files written both ways are the same bytes.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "dbf/DbfTestSupport.h"
#include "dbf/MyDBFLite.h"
#include "dbf/NumericValue.h"
#include "io/FastPaths.h"

namespace velkorin {
namespace {

using test::Bytes;
using test::ReadFile;
using test::TempDir;
using test::Values;

// Sets the switch for a scope and puts the build's setting back after it.
class FastPathsSetting {
 public:
  explicit FastPathsSetting(bool on) : before_(gFastPaths) { gFastPaths = on; }
  ~FastPathsSetting() { gFastPaths = before_; }
  FastPathsSetting(const FastPathsSetting&) = delete;
  FastPathsSetting& operator=(const FastPathsSetting&) = delete;

 private:
  bool before_;
};

// The fields every case is written into, in this order.
enum Field { kDay, kAmount, kWhole, kCode, kFlag, kFieldCount };

void DefineFields(TMyDbfFieldsList& fields) {
  fields.Add("DAY", 'D', 8);
  fields.Add("AMOUNT", 'N', 10, 2);
  fields.Add("WHOLE", 'N', 10, 0);
  fields.Add("CODE", 'C', 4);
  fields.Add("FLAG", 'L', 1);
}

struct Case {
  Field field;
  const char* text;
  std::string stored;  // the field's bytes
  std::optional<TValueProblem> problem = std::nullopt;
  TEmptyFill fill = TEmptyFill::Zeros;
};

constexpr auto kBlanks = TEmptyFill::Blanks;
constexpr auto kNotADate = TValueProblem::NotADate;
constexpr auto kNotANumber = TValueProblem::NotANumber;
constexpr auto kTooWide = TValueProblem::NumberTooWide;

const std::vector<Case>& Cases() {
  static const std::vector<Case> cases = {
      // dates at the year limits
      {kDay, "0000-01-01", "19000000"},
      {kDay, "01.01.0000", "19000000"},
      {kDay, "00000101", "19000000"},
      {kDay, "0001-01-01", "00010101"},
      {kDay, "01.01.0001", "00010101"},
      {kDay, "00010101", "00010101"},
      {kDay, "9999-12-31", "99991231"},
      {kDay, "31/12/9999", "99991231"},
      {kDay, "0099-01-01", "00990101"},
      // 29 February
      {kDay, "29.02.2012", "20120229"},
      {kDay, "29.02.2011", "19000000"},
      {kDay, "2000-02-29", "20000229"},
      {kDay, "1900-02-29", "19000000"},
      {kDay, "2100/02/29", "19000000"},
      {kDay, "20120229", "20120229"},
      {kDay, "30.02.2012", "19000000"},
      {kDay, "31.04.2011", "19000000"},
      {kDay, "2011-13-01", "19000000"},
      {kDay, "00.01.2011", "19000000"},
      // separators mixed: the most preferred one's first place decides
      {kDay, "31.12/2011", "20111231"},
      {kDay, "2011/12-31", "20111231"},
      {kDay, "2011-12/31", "19000000"},
      {kDay, "01-02.2011", "19000000"},
      {kDay, "31-12-2011", "20111231"},
      {kDay, "31.12.2011 ", "19000000"},
      {kDay, "3l.12.2011", "20111205"},  // a part that is no number is taken from today
      // with blank filling, no date is eight blanks and a lost text is a problem
      {kDay, "29.02.2011", "        ", kNotADate, kBlanks},
      {kDay, "0000-12-31", "        ", kNotADate, kBlanks},
      {kDay, "", "        ", std::nullopt, kBlanks},
      {kDay, "2012-02-29", "20120229", std::nullopt, kBlanks},
      // amounts: lone commas and points
      {kAmount, "1,5", "      1.50"},
      {kAmount, "1.5", "      1.50"},
      {kAmount, "5,", "      5.00"},
      {kAmount, ",5", "      0.50"},
      {kAmount, "0001,50", "      1.50"},
      {kWhole, "1,5", "         2"},
      {kWhole, "2,5", "         3"},
      {kWhole, "-1,5", "        -2"},
      {kWhole, "1.5", "         2"},
      {kWhole, "5,", "         5"},
      // grouping
      {kAmount, "1 234,56", "   1234.56"},
      {kAmount, "1,234,567", "1234567.00"},
      {kAmount, "1.234,56", "   1234.56"},
      {kAmount, "1,234.56", "   1234.56"},
      {kAmount, "1 234.567,89", "1234567.89"},
      {kAmount, "1,2,3.4", "    123.40"},
      {kWhole, "1 234", "      1234"},
      {kWhole, "1,234,567", "   1234567"},
      {kWhole, "1 234 567", "   1234567"},
      {kAmount, "1  234", "          ", kNotANumber},
      {kAmount, "1 ,5", "          ", kNotANumber},
      {kAmount, "1,5 0", "          ", kNotANumber},
      {kAmount, ",5,", "          ", kNotANumber},
      {kAmount, ".", "          ", kNotANumber},
      // too many decimals: rounded half away from zero
      {kAmount, "1,234", "      1.23"},
      {kAmount, "1,235", "      1.24"},
      {kAmount, "-0,005", "     -0.01"},
      {kWhole, "1,234", "         1"},
      {kAmount, "9999999,995", "**********", kTooWide},
      {kAmount, "12345678,9", "**********", kTooWide},
      {kWhole, "12345678901", "**********", kTooWide},
      // exponents
      {kAmount, "1e3", "   1000.00"},
      {kAmount, "1,5E+2", "    150.00"},
      {kWhole, "125e-2", "         1"},
      {kAmount, "1e", "          ", kNotANumber},
      // empty values, text and logicals
      {kAmount, "", "          "},
      {kCode, "ABCDE", "ABCD"},
      {kCode, "AB", Bytes({'A', 'B', 0, 0})},
      {kCode, "", Bytes({0, 0, 0, 0})},
      {kCode, "AB", "AB  ", std::nullopt, kBlanks},
      {kFlag, "yes", "T"},
      {kFlag, "0", "F"},
      {kFlag, "", "?"},
      {kFlag, "maybe", "?", TValueProblem::NotALogical},
  };
  return cases;
}

std::string Describe(const Case& c, bool fast) {
  return std::string("\"") + c.text + "\" in field " + std::to_string(c.field) +
         (c.fill == kBlanks ? " with blanks" : "") + (fast ? ", fast paths on" : ", fast paths off");
}

// Each value placed on its own, as a field places it.
TEST(FastPathsTest, FieldValuesBothWays) {
  TMyDbfFieldsList fields;
  DefineFields(fields);
  for (const bool fast : {true, false}) {
    FastPathsSetting setting(fast);
    for (const Case& c : Cases()) {
      SCOPED_TRACE(Describe(c, fast));
      const TMyDBFField& field = fields.Items(c.field);
      std::string bytes(static_cast<size_t>(field.Width()) + 2, '|');
      EXPECT_EQ(c.problem, field.PutValue(bytes.data() + 1, c.text, test::Today20110305, c.fill));
      EXPECT_EQ("|" + c.stored + "|", bytes);
    }
  }
}

// The shapes a structure draft takes from numbers: plain amounts have their own path; the
// neighbours of their shape go the general way, and both ways answer alike.
TEST(FastPathsTest, NumberShapesBothWays) {
  struct ShapeCase {
    const char* text;
    std::optional<TNumberShape> shape;
  };
  const ShapeCase cases[] = {
      {"7", TNumberShape{1, 0}},
      {" 50000 ", TNumberShape{5, 0}},
      {"12345678901234567890", TNumberShape{20, 0}},
      {"123456789012345678901", std::nullopt},  // wider than any field
      {"0", TNumberShape{1, 0}},
      {"007", TNumberShape{1, 0}},
      {"-12", TNumberShape{3, 0}},
      {"12.50", TNumberShape{2, 1}},
      {"1 234", TNumberShape{4, 0}},
      {"5 214 777,71", TNumberShape{7, 2}},
      {"0,50", TNumberShape{1, 1}},
      {"000,000", TNumberShape{1, 0}},
      {"1,234", TNumberShape{1, 3}},
      {".5", TNumberShape{1, 1}},
      {"5.", TNumberShape{1, 0}},
      {"1,123456789012345", TNumberShape{1, 15}},
      {"1,1234567890123456", std::nullopt},  // more decimals than any field has
      {"1,0000000000000000000000000000000001", std::nullopt},  // more digits than are kept
      {"1.234,5", TNumberShape{4, 1}},
      {"1 2 3", TNumberShape{3, 0}},
      {"1  2", std::nullopt},
      {"12a", std::nullopt},
      {"", std::nullopt},
  };
  for (const bool fast : {true, false}) {
    FastPathsSetting setting(fast);
    for (const ShapeCase& c : cases) {
      SCOPED_TRACE(std::string("\"") + c.text + (fast ? "\", fast paths on" : "\", fast paths off"));
      const std::optional<TNumberShape> shape = ReadNumberShape(c.text);
      ASSERT_EQ(shape.has_value(), c.shape.has_value());
      if (!shape) continue;
      EXPECT_EQ(shape->integerBytes, c.shape->integerBytes);
      EXPECT_EQ(shape->decimals, c.shape->decimals);
    }
  }
}

constexpr size_t kHeaderLength = 32 + kFieldCount * 32 + 1;
constexpr size_t kRecordLength = 1 + 8 + 10 + 10 + 4 + 1;
constexpr size_t kFieldAt[kFieldCount] = {1, 9, 19, 29, 33};  // in a record

// A file of one record per case with the fill given (each case alone in its record), then
// records that give fields more than one value. The warnings of every record are kept.
std::string WriteFile(const std::string& path, TEmptyFill fill, std::vector<std::string>& notes) {
  {
    TMyDBF writer(path, test::Today20110305);
    DefineFields(writer.Fields);
    writer.EmptyFill = fill;
    writer.WriteStructure();
    auto append = [&](const TTaggedList& values) {
      writer.AppendRecord(values, false);
      std::string line;
      for (const TValueNote& note : writer.Notes) {
        line += std::to_string(note.tag) + ":" + std::string(ValueProblemText(note.problem)) +
                ":" + std::string(note.value) + ";";
      }
      notes.push_back(line);
    };
    for (const Case& c : Cases()) {
      if (c.fill == fill) append(Values({{c.text, c.field}}));
    }
    append(Values({{"ABCDE", kCode}, {"XY", kCode}, {"abc", kAmount}, {"2,5", kAmount},
                   {"29.02.2011", kDay}, {"x", kFlag}}));
    append(Values({{"1 234,5", kWhole}, {"1e", kWhole}, {"2012-02-29", kDay}, {"y", kFlag},
                   {"n", kFlag}}));
    append(Values({{"-", -1}, {"7", kWhole}, {"7", kWhole}, {"31.12/2011", kDay}}));
  }
  return ReadFile(path);
}

// The same values through the writer, whose plan is a fast path too: the same file both ways,
// each case's bytes in its record.
TEST(FastPathsTest, FilesBothWays) {
  TempDir dir;
  for (const TEmptyFill fill : {TEmptyFill::Zeros, TEmptyFill::Blanks}) {
    std::vector<std::string> notesOn;
    std::vector<std::string> notesOff;
    std::string on;
    std::string off;
    {
      FastPathsSetting setting(true);
      on = WriteFile(dir.File("on.dbf"), fill, notesOn);
    }
    {
      FastPathsSetting setting(false);
      off = WriteFile(dir.File("off.dbf"), fill, notesOff);
    }
    EXPECT_EQ(on, off);
    EXPECT_EQ(notesOn, notesOff);

    size_t record = 0;
    for (const Case& c : Cases()) {
      if (c.fill != fill) continue;
      SCOPED_TRACE(Describe(c, true));
      const size_t at = kHeaderLength + record * kRecordLength + kFieldAt[c.field];
      ASSERT_LE(at + c.stored.size(), on.size());
      EXPECT_EQ(c.stored, on.substr(at, c.stored.size()));
      const std::string note = c.problem ? std::to_string(c.field) + ":" +
                                               std::string(ValueProblemText(*c.problem)) + ":" +
                                               c.text + ";"
                                         : "";
      EXPECT_EQ(note, notesOn[record]);
      ++record;
    }
    // The records of repeated values: the last value of a field is the one it holds.
    const char fillByte = fill == kBlanks ? ' ' : '\0';
    const std::string noDate = fill == kBlanks ? "        " : "19000000";
    const std::string repeated = on.substr(kHeaderLength + record * kRecordLength, 3 * kRecordLength);
    EXPECT_EQ(" " + noDate + "      2.50" + std::string(10, ' ') + "XY" +
                  std::string(2, fillByte) + "?",
              repeated.substr(0, kRecordLength));
    EXPECT_EQ(" 20120229" + std::string(10, ' ') + std::string(10, ' ') +
                  std::string(4, fillByte) + "F",
              repeated.substr(kRecordLength, kRecordLength));
    EXPECT_EQ(" 20111231" + std::string(10, ' ') + "         7" + std::string(4, fillByte) + "?",
              repeated.substr(2 * kRecordLength, kRecordLength));
    EXPECT_EQ(std::string(fill == kBlanks ? "0:not a date:29.02.2011;4:not a logical value:x;"
                                          : "4:not a logical value:x;"),
              notesOn[record]);
    EXPECT_EQ("2:not a number:1e;", notesOn[record + 1]);
    EXPECT_EQ("", notesOn[record + 2]);
  }
}

// Fields with a Format: values the fast paths would read otherwise (a usual date's shape, a
// plain amount) take the field's reading both ways, in a file written record by record.
TEST(FastPathsTest, FormatsBothWays) {
  struct {
    int field;  // 0: D "MM/DD/YYYY", 1: N 10.2 "1,234.56", 2: N 10.2 "1.234,56"
    const char* text;
    const char* stored;
  } const cases[] = {
      {0, "08/12/2013", "20130812"},  // not 8 December, as the usual form reads it
      {0, "12/31/2011", "20111231"},
      {0, "31/12/2011", "19000000"},
      {0, "2011-12-31", "19000000"},
      {0, "2011-12-31 10:00", "19000000"},
      {1, "1,234", "   1234.00"},  // not 1.234, as the plain amount reads it
      {1, "1.5", "      1.50"},
      {1, "12", "     12.00"},
      {1, "1,5", "     15.00"},
      {2, "1.234", "   1234.00"},
      {2, "1,5", "      1.50"},
      {2, "1.5", "     15.00"},
  };
  const size_t widths[] = {8, 10, 10};
  TempDir dir;
  std::string files[2];
  for (const bool fast : {true, false}) {
    FastPathsSetting setting(fast);
    const std::string path = dir.File(fast ? "on.dbf" : "off.dbf");
    {
      TMyDBF writer(path, test::Today20110305);
      EXPECT_TRUE(writer.Fields.Add("DAY", 'D', 8).SetFormat("MM/DD/YYYY"));
      EXPECT_TRUE(writer.Fields.Add("US", 'N', 10, 2).SetFormat("1,234.56"));
      EXPECT_TRUE(writer.Fields.Add("EU", 'N', 10, 2).SetFormat("1.234,56"));
      writer.WriteStructure();
      for (const auto& c : cases) writer.AppendRecord(Values({{c.text, c.field}}), false);
    }
    files[fast ? 0 : 1] = ReadFile(path);
  }
  EXPECT_EQ(files[0], files[1]);
  constexpr size_t kHeader = 32 + 3 * 32 + 1;
  constexpr size_t kRecord = 1 + 8 + 10 + 10;
  const size_t fieldAt[] = {1, 9, 19};
  for (size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    const size_t at = kHeader + i * kRecord + fieldAt[c.field];
    ASSERT_LE(at + widths[c.field], files[0].size());
    EXPECT_EQ(files[0].substr(at, widths[c.field]), c.stored) << c.text;
  }
}

}  // namespace
}  // namespace velkorin
