// Numbers of N fields: the size cell, and the bytes each value text becomes in a field of a
// given width and decimal count. The tests run with the default pair (ANSI 1251, OEM 866), whose
// OEM no-break space is 0xFF.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "dbf/NumericValue.h"

namespace velkorin {
namespace {

// One size cell and what ParseNumericSize must make of it. No accepted cell has width 0, so the
// width alone tells both the expected return value and which checks apply to the outputs.
struct SizeCase {
  const char* cell;
  int width;     // 0: refused
  int decimals;
};

// A cell is a width, then optionally a point or comma and the decimals; blanks may stand around
// each number but not inside one, so "10 2" is refused while " 10 . 2 " is read. With decimals,
// the width must also hold the point and one digit before it, that is decimals + 2: "3.1" and
// "17.15" just pass, "2.1" and "16.15" do not. "20.16" would have that room and fails on the limit
// of 15 decimals. "10.0" means no decimals and needs no such room, which is why "1.0" passes.
TEST(NumericValueTest, SizeCells) {
  const std::vector<SizeCase> cases = {
      {"10", 10, 0},     {"10.2", 10, 2},   {"10,2", 10, 2},    {" 10 . 2 ", 10, 2},
      {"10 ,2", 10, 2},  {"1", 1, 0},       {"20", 20, 0},      {"0010.02", 10, 2},
      {"10.0", 10, 0},   {"1.0", 1, 0},     {"3.1", 3, 1},      {"20.15", 20, 15},
      {"17.15", 17, 15}, {"20,18", 0, 0},   {"20.16", 0, 0},    {"16.15", 0, 0},
      {"2.1", 0, 0},     {"21", 0, 0},      {"0", 0, 0},        {"0.0", 0, 0},
      {"", 0, 0},        {"  ", 0, 0},      {"10.", 0, 0},      {".2", 0, 0},
      {"10.2.1", 0, 0},  {"10,2.1", 0, 0},  {"10;2", 0, 0},     {"10 2", 0, 0},
      {"+10", 0, 0},     {"-1", 0, 0},      {"x", 0, 0},        {"$10", 0, 0},
      {"99999999999", 0, 0},
  };
  for (const SizeCase& c : cases) {
    // Both start at -1, which no accepted cell yields, so a refused cell that still wrote to an
    // output is noticed even if it wrote 0.
    int width = -1;
    int decimals = -1;
    const bool read = ParseNumericSize(c.cell, width, decimals);
    // The last cell, eleven nines, is larger than a 32-bit int holds, so it must be refused rather
    // than wrap round to some width.
    EXPECT_EQ(read, c.width > 0) << '"' << c.cell << '"';
    if (c.width > 0) {
      EXPECT_EQ(width, c.width) << c.cell;
      EXPECT_EQ(decimals, c.decimals) << c.cell;
    } else {
      EXPECT_EQ(width, -1) << "nothing set for " << c.cell;
      EXPECT_EQ(decimals, -1) << c.cell;
    }
  }
}

// One value and the field it must become. Rows that name no outcome expect Stored, which includes
// empty and blank values: they leave a blank field without being an error.
struct NumberCase {
  const char* title;
  int width;
  int decimals;
  // Bytes in the OEM code page. A hex escape takes in every hex digit after it, so rows with such
  // a byte before digits split the literal in two, as in "1\xFF" "234,5".
  std::string value;
  // The whole field is compared with this text, so a row whose text is shorter or longer than its
  // width fails even when the number is right.
  const char* bytes;  // exactly width bytes
  TNumberOutcome outcome = TNumberOutcome::Stored;
};

// The two failures differ in what they leave in the field: NotANumber fills it with blanks,
// TooWide with asterisks.
constexpr TNumberOutcome kNotANumber = TNumberOutcome::NotANumber;
constexpr TNumberOutcome kTooWide = TNumberOutcome::TooWide;

// No separator is given here, so the text itself must show which one is the decimal. A comma or
// point that occurs once and alone is the decimal: "1,234" is 1.234. One that repeats only groups:
// "1,234,567" is 1234567. When both occur, the later kind is the decimal and may occur once, so
// "1,234.567,8" is refused. Groups may have any length, but each separator needs a digit on both
// sides and none may follow the decimal.
TEST(NumericValueTest, WrittenNumbers) {
  // Rounding works on the decimal digits, not on a binary floating-point value: "2,675" to two
  // decimals drops a 5 and gives 2.68, where the nearest double lies just below 2.675 and would
  // give 2.67. The exponent moves the point before rounding, so "1.5e-2" is 0.015 and becomes
  // 0.02. The width is checked after rounding: "9.995" turns into 10.00, five characters, and no
  // longer fits four. The sign is dropped once the rounded number is zero, so "-0.004" becomes
  // 0.00.
  const std::vector<NumberCase> cases = {
      // widths and alignment
      {"one digit", 5, 0, "7", "    7"},
      {"width 1", 1, 0, "7", "7"},
      {"decimals filled with zeros", 10, 2, "1234.5", "   1234.50"},
      {"no room to spare", 4, 2, "1", "1.00"},
      {"twenty digits", 20, 0, "12345678901234567890", "12345678901234567890"},
      {"fifteen decimals", 20, 15, "1.5", "   1.500000000000000"},
      {"leading zeros dropped", 5, 0, "007", "    7"},
      {"zero before the point", 5, 2, "000.50", " 0.50"},
      {"blanks around", 6, 1, " \t12.3 ", "  12.3"},
      // separators
      {"blank groups, comma decimal", 10, 2, "1 234,56", "   1234.56"},
      {"no-break space groups", 10, 1, "1\xFF" "234,5", "    1234.5"},
      {"several blank groups", 12, 1, "1 234 567,5", "   1234567.5"},
      {"commas group", 10, 0, "1,234,567", "   1234567"},
      {"points group", 10, 0, "1.234.567", "   1234567"},
      {"one comma is the decimal", 10, 3, "1,234", "     1.234"},
      {"one point is the decimal", 10, 3, "1.234", "     1.234"},
      {"the last of both kinds: point", 10, 2, "1,234.56", "   1234.56"},
      {"the last of both kinds: comma", 10, 2, "1.234,56", "   1234.56"},
      {"both kinds and blanks", 13, 2, "1 234.567,89", "   1234567.89"},
      {"commas group, point decimal", 12, 1, "1,234,567.5", "   1234567.5"},
      {"no digit before the point", 5, 2, ",5", " 0.50"},
      {"no digit after the point", 5, 0, "5.", "    5"},
      {"groups of any length", 5, 0, "1 2 3", "  123"},
      {"zeros after the comma first", 6, 2, "0,05", "  0.05"},
      {"leading zeros beyond forty characters", 5, 1,
       "0000000000000000000000000000000000000001,5", "  1.5"},
      {"leading zeros across groups", 5, 0, "0 000 012", "   12"},
      {"zero with decimals", 5, 2, "0,00", " 0.00"},
      {"eighteen digits", 20, 1, "123 456 789 012 345 678", "123456789012345678.0"},
      {"nineteen digits", 20, 0, "1234567890123456789", " 1234567890123456789"},
      {"eighteen digits and a decimal more", 20, 1, "12345678901234567,89",
       " 12345678901234567.9"},
      {"decimal kind twice with the other", 10, 1, "1,234.567,8", "          ", kNotANumber},
      {"two kinds each twice", 10, 1, "1.2.3,4,5", "          ", kNotANumber},
      {"groups side by side", 10, 0, "1,,234", "          ", kNotANumber},
      {"two blanks", 10, 0, "1  234", "          ", kNotANumber},
      {"blank before the decimal", 10, 1, "1 ,5", "          ", kNotANumber},
      {"group in the fraction", 10, 3, "1,5 0", "          ", kNotANumber},
      {"leading group", 10, 0, ",1,2", "          ", kNotANumber},
      {"trailing group", 10, 0, "1,234,", "          ", kNotANumber},
      {"TAB is no group separator", 10, 0, "1\t234", "          ", kNotANumber},
      {"the 1251 no-break space is no blank in 866", 10, 0, "1\xA0" "234", "          ",
       kNotANumber},
      // rounding half away from zero on the digits
      {"2,675 is 2.68", 6, 2, "2,675", "  2.68"},
      {"0.125 is 0.13", 5, 2, "0.125", " 0.13"},
      {"-0.004 is 0.00 without a sign", 5, 2, "-0.004", " 0.00"},
      {"-0.005 is -0.01", 5, 2, "-0.005", "-0.01"},
      {"half up", 3, 0, "2.5", "  3"},
      {"half away from zero below", 3, 0, "-2.5", " -3"},
      {"below half", 3, 0, "2.4999999", "  2"},
      {"1.005 is 1.01", 5, 2, "1.005", " 1.01"},
      {"carry into a new digit", 5, 2, "9.995", "10.00"},
      {"carry that no longer fits", 4, 2, "9.995", "****", kTooWide},
      {"carry past twenty digits", 20, 0, "99999999999999999999.5", "********************",
       kTooWide},
      {"far decimals round up", 20, 15, "0.0000000000000005", "   0.000000000000001"},
      {"far decimals cut", 20, 15, "1.23456789012345678901234567890", "   1.234567890123457"},
      {"digits beyond the rounding digit ignored", 3, 0, "0.49999999999999999999999", "  0"},
      // signs
      {"plus", 5, 0, "+5", "    5"},
      {"minus", 5, 0, "-5", "   -5"},
      {"minus zero", 5, 0, "-0", "    0"},
      {"negative fills the width", 5, 0, "-1234", "-1234"},
      {"the sign does not fit", 5, 0, "-12345", "*****", kTooWide},
      {"negative with decimals", 4, 1, "-1.5", "-1.5"},
      {"negative zero point", 3, 1, "-0.5", "***", kTooWide},
      {"sign twice", 5, 0, "+-5", "     ", kNotANumber},
      {"minus twice", 5, 0, "--5", "     ", kNotANumber},
      {"blank after the sign", 5, 0, "- 5", "     ", kNotANumber},
      {"sign after", 5, 0, "5-", "     ", kNotANumber},
      {"sign alone", 5, 0, "-", "     ", kNotANumber},
      {"plus alone", 5, 0, "+", "     ", kNotANumber},
      // exponents
      {"exponent", 5, 0, "1e3", " 1000"},
      {"capital exponent", 5, 0, "1E3", " 1000"},
      {"negative exponent", 5, 2, "1.5e-2", " 0.02"},
      {"comma and plus exponent", 5, 0, "1,5E+2", "  150"},
      {"exponent moves the point left", 4, 1, "12e-1", " 1.2"},
      {"exponent and groups", 10, 0, "1 234e2", "    123400"},
      {"huge exponent of zero", 5, 0, "0e99999999999999999999", "    0"},
      {"huge exponent", 5, 0, "1e99999999999999999999", "*****", kTooWide},
      {"huge negative exponent", 5, 2, "1e-99999999999999999999", " 0.00"},
      {"exponent without digits", 5, 0, "1e", "     ", kNotANumber},
      {"exponent sign without digits", 5, 0, "1e+", "     ", kNotANumber},
      {"exponent alone", 5, 0, "e5", "     ", kNotANumber},
      {"fraction in the exponent", 5, 0, "1e5.5", "     ", kNotANumber},
      {"blank in the exponent", 5, 0, "1e 5", "     ", kNotANumber},
      {"two exponents", 5, 0, "1e5e1", "     ", kNotANumber},
      // overflow
      {"one digit too many", 4, 0, "12345", "****", kTooWide},
      {"twenty-one digits", 20, 0, "123456789012345678901", "********************", kTooWide},
      {"integer digits and decimals", 6, 2, "1234.5", "******", kTooWide},
      {"many leading zeros still fit", 3, 0, "000000000000000000000000000042", " 42"},
      // empty and invalid values
      {"empty", 5, 2, "", "     "},
      {"blanks only", 5, 2, "   ", "     "},
      {"letters", 5, 0, "abc", "     ", kNotANumber},
      {"letters after digits", 5, 0, "12a", "     ", kNotANumber},
      {"point alone", 5, 0, ".", "     ", kNotANumber},
      {"comma alone", 5, 0, ",", "     ", kNotANumber},
      {"hexadecimal", 5, 0, "0x10", "     ", kNotANumber},
      {"currency sign", 5, 0, "$5", "     ", kNotANumber},
      {"fraction", 5, 0, "1/2", "     ", kNotANumber},
      {"percent", 5, 0, "5%", "     ", kNotANumber},
  };
  // Every row checks the bytes and the outcome apart, since a correct outcome with a wrongly
  // filled field would otherwise go unseen.
  for (const NumberCase& c : cases) {
    // The field gets one guard byte at each end. A write before or past the width, a terminating
    // null included, would overwrite a '#'.
    std::string field(static_cast<size_t>(c.width) + 2, '#');
    // The number starts at the second byte, behind the first guard. For width 4 the string has six
    // bytes and "1" with two decimals must leave "#1.00#".
    const TNumberOutcome outcome = PutNumber(field.data() + 1, c.width, c.decimals, c.value);
    EXPECT_EQ(field, "#" + std::string(c.bytes) + "#") << c.title;
    EXPECT_EQ(outcome, c.outcome) << c.title;
  }
}

// A format is recognised as an exact text, not parsed as a pattern: the same layout with one group
// more, with a blank in front or with other signs yields no separator.
TEST(NumericValueTest, FormatsNameTheDecimalSeparator) {
  EXPECT_EQ(ParseNumberFormat("1,234.56"), TDecimalSeparator::Point);
  EXPECT_EQ(ParseNumberFormat("1.234,56"), TDecimalSeparator::Comma);
  // These give nullopt rather than TDecimalSeparator::Either, so a caller can tell a text that
  // names no format from a chosen separator.
  for (const char* other : {"", "1234.56", "1 234,56", "1,234", "#,##0.00", " 1,234.56", "1.234.56"})
    EXPECT_EQ(ParseNumberFormat(other), std::nullopt) << '"' << other << '"';
}

// With the decimal separator named, the other one only groups, even when it occurs once. So
// "1,234" is 1234.00 with Point, while Either reads 1.234 and rounds it to 1.23. The named
// separator may occur only once and no group may follow it, which refuses "1.234.567" and
// "1.234,56" with Point. A group still needs a digit before it, so ",5" is refused there too.
TEST(NumericValueTest, WrittenNumbersByFormat) {
  constexpr auto kPoint = TDecimalSeparator::Point;
  constexpr auto kComma = TDecimalSeparator::Comma;
  // Ten bytes with two decimals leave seven places before the point, for digits and sign together.
  // "1,234,567" fills the field exactly as 1234567.00; "1,234,567,890.5" would need thirteen
  // bytes.
  struct {
    TDecimalSeparator separator;
    const char* value;
    const char* bytes;  // ten bytes, two decimals
    TNumberOutcome outcome = TNumberOutcome::Stored;
  } const cases[] = {
      // "1,234.56": the point is the decimal separator, commas group
      {kPoint, "1,234", "   1234.00"},
      {kPoint, "1,234.56", "   1234.56"},
      {kPoint, "1,234,567", "1234567.00"},
      {kPoint, "1.5", "      1.50"},
      {kPoint, "2.675", "      2.68"},
      {kPoint, "1,5", "     15.00"},  // a comma only groups
      {kPoint, "-1,234.5e1", " -12345.00"},
      {kPoint, "1 234.5", "   1234.50"},
      {kPoint, "1234", "   1234.00"},
      {kPoint, "", "          "},
      {kPoint, "1.234,56", "          ", kNotANumber},  // a group after the decimal point
      {kPoint, "1.234.567", "          ", kNotANumber},
      {kPoint, ",5", "          ", kNotANumber},
      {kPoint, "1,234,567,890.5", "**********", kTooWide},
      // "1.234,56": the comma is
      {kComma, "1.234", "   1234.00"},
      {kComma, "1.234,56", "   1234.56"},
      {kComma, "1.234.567", "1234567.00"},
      {kComma, "1,5", "      1.50"},
      {kComma, "2,675", "      2.68"},
      {kComma, "1.5", "     15.00"},
      {kComma, "1234", "   1234.00"},
      {kComma, "1,234.56", "          ", kNotANumber},
      {kComma, "1,2,3", "          ", kNotANumber},
      // no Format: the separator rule, as always
      {TDecimalSeparator::Either, "1,234", "      1.23"},
      {TDecimalSeparator::Either, "1.234,56", "   1234.56"},
  };
  for (const auto& c : cases) {
    // Ten bytes for the number and one guard at each end.
    std::string field(12, '#');
    const TNumberOutcome outcome = PutNumber(field.data() + 1, 10, 2, c.value, c.separator);
    EXPECT_EQ(field, "#" + std::string(c.bytes) + "#") << '"' << c.value << '"';
    EXPECT_EQ(outcome, c.outcome) << '"' << c.value << '"';
    // ReadNumber judges the same text without a field and must reach the outcome PutNumber did. A
    // change to the reading rules that reaches only one of the two shows here.
    EXPECT_EQ(ReadNumber(c.value, 10, 2, c.separator), c.outcome) << '"' << c.value << '"';
  }
}

// The limits behind the size cells, asked with plain numbers: width 1 to 20, decimals 0 to 15, and
// room for a digit and the point as soon as there are decimals. The pairs sit on both sides of
// each limit: (3, 1) passes and (2, 1) fails.
TEST(NumericValueTest, ValidSizes) {
  EXPECT_TRUE(IsValidNumericSize(1, 0));
  EXPECT_TRUE(IsValidNumericSize(20, 15));
  EXPECT_TRUE(IsValidNumericSize(3, 1));
  EXPECT_FALSE(IsValidNumericSize(0, 0));
  EXPECT_FALSE(IsValidNumericSize(21, 0));
  EXPECT_FALSE(IsValidNumericSize(2, 1));
  EXPECT_FALSE(IsValidNumericSize(20, 16));
  EXPECT_FALSE(IsValidNumericSize(10, -1));
}

}  // namespace
}  // namespace velkorin
