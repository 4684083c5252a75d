// The field type table: the letters it knows, the size each type takes from a Size cell, what an
// empty value and an unfed field hold with either fill, and which Convert words and default
// checks apply.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "dbf/DbfTestSupport.h"
#include "dbf/FieldDefinitions.h"
#include "dbf/FieldTypes.h"

namespace velkorin {
namespace {

using test::Bytes;
using test::ExpectError;

// The letters are joined in the table's own order, so the test fixes that order as well as the
// set: moving a type within the table fails it.
TEST(FieldTypesTest, LettersAndTheMessageForOthers) {
  std::string letters;
  for (const TFieldType& type : FieldTypes()) letters += type.letter;
  EXPECT_EQ("CDNLM", letters);
  for (const char letter : letters) {
    // This has to be an ASSERT, because the next line dereferences the result and a null one must
    // end the test first.
    ASSERT_NE(nullptr, FindFieldType(letter));
    EXPECT_EQ(letter, FindFieldType(letter)->letter);
  }
  // The lookup is exact: lower-case forms of known letters get null just like unknown ones, so a
  // caller must check the result before using it.
  for (const char letter : {'c', 'n', 'm', 'F', ' ', '\0'}) EXPECT_EQ(nullptr, FindFieldType(letter));
  EXPECT_EQ('C', DefaultFieldType().letter);
  EXPECT_EQ("Only \"C\", \"D\", \"N\", \"L\" or \"M\" fields are supported at this time",
            UnsupportedTypeMessage());
}

// Three ways of treating a cell are pinned here. C falls back to 250 when the cell is no whole
// number ("ten", "10.2", empty) but refuses a number out of range, such as 256. D and L ignore the
// cell, so "999" still gives 8. N has no fallback and refuses an empty cell; it also refuses
// "2.1", since two bytes cannot hold a digit, a separator and a decimal.
TEST(FieldTypesTest, SizesFromTheSizeCell) {
  struct {
    char letter;
    const char* cell;
    int width;  // -1: refused
    int decimals;
  } const cases[] = {
      {'C', "10", 10, 0},   {'C', "0", 0, 0},     {'C', "255", 255, 0}, {'C', "256", -1, 0},
      {'C', "-1", -1, 0},   {'C', "", 250, 0},    {'C', "ten", 250, 0}, {'C', "10.2", 250, 0},
      {'D', "8", 8, 0},     {'D', "10", 8, 0},    {'D', "", 8, 0},      {'D', "999", 8, 0},
      {'N', "10", 10, 0},   {'N', "10.2", 10, 2}, {'N', "10,2", 10, 2}, {'N', "21", -1, 0},
      {'N', "", -1, 0},     {'N', "2.1", -1, 0},  {'L', "1", 1, 0},     {'L', "", 1, 0},
      {'L', "250", 1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(1, c.letter) + " \"" + c.cell + "\"");
    const TFieldType& type = *FindFieldType(c.letter);
    if (c.width < 0) {
      // The second argument serves the message, which ends in that name whichever type refuses the
      // size.
      ExpectError([&] { type.sizeFromCell(c.cell, "AMOUNT"); }, "Exception",
                  "Field size out of range: AMOUNT");
    } else {
      const TFieldSize size = type.sizeFromCell(c.cell, "AMOUNT");
      EXPECT_EQ(c.width, size.width);
      EXPECT_EQ(c.decimals, size.decimals);
    }
  }
}

TEST(FieldTypesTest, EmptyValuesAndUnfedFieldsByFill) {
  TMyDbfFieldsList list;
  struct {
    // These references are taken while the list is still growing, so the later Add calls must
    // leave earlier fields where they are.
    const TMyDBFField& field;
    std::string emptyWithZeros;
    std::string emptyWithBlanks;
    std::string unfedWithZeros;
    std::string unfedWithBlanks;
  } const cases[] = {
      {list.Add("TEXT", 'C', 3), Bytes({0, 0, 0}), "   ", Bytes({0, 0, 0}), "   "},
      {list.Add("DAY", 'D', 8), "19000000", "        ", Bytes({0, 0, 0, 0, 0, 0, 0, 0}),
       "        "},
      {list.Add("AMOUNT", 'N', 4, 1), "    ", "    ", "    ", "    "},
      {list.Add("FLAG", 'L', 1), "?", "?", "?", "?"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.field.FieldName);
    const size_t width = static_cast<size_t>(c.field.Width());
    // The '#' bytes would show up in the first comparison if PutValue left part of the field
    // unwritten.
    std::string bytes(width, '#');
    // No fill is passed, so this also checks that the default is Zeros. An empty value is not
    // reported as a problem.
    EXPECT_EQ(std::nullopt, c.field.PutValue(bytes.data(), "", test::Today20110305));
    EXPECT_EQ(c.emptyWithZeros, bytes);
    // A value of blanks alone counts as empty, even in the one-byte L field that is narrower than
    // it.
    EXPECT_EQ(std::nullopt,
              c.field.PutValue(bytes.data(), "  ", test::Today20110305, TEmptyFill::Blanks));
    EXPECT_EQ(c.emptyWithBlanks, bytes);
    // An unfed field differs from an empty value only for D with Zeros: eight zero bytes here,
    // "19000000" above.
    c.field.PutEmpty(bytes.data(), TEmptyFill::Zeros);
    EXPECT_EQ(c.unfedWithZeros, bytes);
    c.field.PutEmpty(bytes.data(), TEmptyFill::Blanks);
    EXPECT_EQ(c.unfedWithBlanks, bytes);
  }
}

TEST(FieldTypesTest, CasingAndDefaults) {
  struct {
    char letter;
    bool casing;
    TDefaultRule defaultRule;
  } const cases[] = {{'C', true, TDefaultRule::AsText},
                     {'D', true, TDefaultRule::AsText},
                     {'N', false, TDefaultRule::OemValue},
                     {'L', false, TDefaultRule::OemValue}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.letter);
    EXPECT_EQ(c.casing, FindFieldType(c.letter)->takesCasing);
    EXPECT_EQ(c.defaultRule, FindFieldType(c.letter)->defaultRule);
  }
}

TEST(FieldTypesTest, FormatsByType) {
  // Which patterns each type takes; a refused one leaves the field as it was.
  struct {
    char letter;
    const char* pattern;
    bool taken;
  } const cases[] = {
      {'C', "DD.MM.YYYY", false}, {'C', "1,234.56", false}, {'L', "1,234.56", false},
      {'L', "MON D YYYY", false}, {'D', "MON D YYYY", true}, {'D', "1,234.56", false},
      {'D', "DD.MM", false},      {'N', "1,234.56", true},  {'N', "1.234,56", true},
      {'N', "1234.56", false},    {'N', "DD.MM.YYYY", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(1, c.letter) + " " + c.pattern);
    // Each case gets a new field, so a pattern taken earlier cannot hide a refusal that changes
    // the format.
    TMyDBFField field("F", c.letter, c.letter == 'N' ? 10 : 8, c.letter == 'N' ? 2 : 0);
    EXPECT_EQ(c.taken, field.SetFormat(c.pattern));
    EXPECT_EQ(c.taken && c.letter == 'D', field.Format().date.has_value());
    // The character after the leading 1 is the grouping mark, and the decimal separator is the
    // other one: "1,234.56" has ',' there, so Point is expected. A refused pattern, or a type
    // other than N, must leave Either.
    const TDecimalSeparator expected = !c.taken || c.letter != 'N' ? TDecimalSeparator::Either
                                       : c.pattern[1] == ','       ? TDecimalSeparator::Point
                                                                   : TDecimalSeparator::Comma;
    EXPECT_EQ(expected, field.Format().decimal);
  }
  // The value problems follow the format, as a default is checked by them.
  TMyDBFField amount("AMOUNT", 'N', 10, 2);
  // Without a format the point groups and the comma starts the decimals, so this reads as 1234.5
  // and fits. Once the pattern makes the point the decimal separator, the same text is no number.
  EXPECT_EQ(std::nullopt, amount.ProblemWith("1.234,5"));
  ASSERT_TRUE(amount.SetFormat("1,234.56"));
  EXPECT_EQ(TValueProblem::NotANumber, amount.ProblemWith("1.234,5"));
}

}  // namespace
}  // namespace velkorin
