// The type and size a draft gives a column, from the values the record reader hands for it.
#include "app/ColumnProfile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace velkorin {
namespace {

#ifndef _WIN32  // the Cyrillic logical words below are in the default OEM code page 866
// Feeds lists of cell texts to a column profile and checks the type and size it drafts from them.
// Each table row gets its own profile, which takes the values in order and is asked for a draft
// once they are all in. This constant exists for its initializer, which runs before the tests so
// that an inherited VELKORIN_CODEPAGES cannot change how the bytes \xA4\xA0 are read.
[[maybe_unused]] const int kDefaultCodePages = unsetenv("VELKORIN_CODEPAGES");
#endif

struct Case {
  const char* what;
  std::vector<std::string> values;
  char type;
  // For N this is the total width, then the decimals after a point. The width counts the sign and
  // the point, and takes the widest integer part and the most decimals from different values if
  // need be: 1.5e3 is 1500 (4 digits) and 2E-2 is 0.02 (2 decimals), so 4 + 1 + 2 gives 7.2.
  const char* size;
};

const Case kCases[] = {
    {"dates DD.MM.YYYY", {"31.01.1990", "", "01.02.2000"}, 'D', "8"},
    {"dates YYYY.MM.DD, / and -", {"1990.01.31", "1990/01/31", "1990-01-31"}, 'D', "8"},
    {"dates YYYYMMDD", {"20110201", "19991231"}, 'D', "8"},
    {"a date and a day that is none", {"1990-01-31", "1990-02-31"}, 'C', "10"},
    {"a date part that is no number", {"aa.01.1990"}, 'C', "10"},
    {"whole numbers", {"1", "250", "-17"}, 'N', "3"},
    {"the widest sign and integer part", {"-1", "100"}, 'N', "3"},
    {"decimals: the most seen", {"1.5", "-12.25", "3"}, 'N', "6.2"},
    {"a decimal comma", {"2,675", "10"}, 'N', "6.3"},
    {"trailing zeros are no decimals", {"1.50", "2.000"}, 'N', "3.1"},
    {"below one", {"0.125", "-0.5"}, 'N', "6.3"},
    {"exponents", {"1.5e3", "2E-2"}, 'N', "7.2"},
    {"grouping", {"1 234 567", "1,234.5", "1.234,75"}, 'N', "10.2"},
    {"zero alone and a zero before the point", {"0", "0.5"}, 'N', "3.1"},
    {"leading zeros stay text", {"00123", "1"}, 'C', "5"},
    {"a leading zero after a sign", {"-01"}, 'C', "3"},
    {"more than 15 decimals", {"0.1234567890123456"}, 'C', "18"},
    {"20 bytes fit", {"-1234567890.12345678"}, 'N', "20.8"},
    {"21 bytes do not", {"-12345678901.12345678"}, 'C', "21"},
    {"numbers and a word", {"1", "one"}, 'C', "3"},
    {"logical words", {"T", "false", "Yes", "n", "\xA4\xA0"}, 'L', "1"},
    {"0 and 1 are numbers first", {"0", "1"}, 'N', "1"},
    {"a word that is no logical", {"yes", "maybe"}, 'C', "5"},
    {"texts: the longest in bytes", {"ab", "", "abcd"}, 'C', "4"},
    {"254 bytes", {std::string(254, 'x')}, 'C', "254"},
    {"over 254 bytes", {std::string(255, 'x'), "y"}, 'M', "10"},
    {"no value", {"", ""}, 'C', "1"},
    {"no line at all", {}, 'C', "1"},
};

TEST(ColumnProfileTest, DraftsTheFieldThatHoldsEveryValue) {
  for (const Case& c : kCases) {
    // A profile gathers what it has taken, so one shared between cases would carry earlier values
    // into the next draft.
    ColumnProfile profile;
    for (const std::string& value : c.values) profile.Take(value);
    // Drafted only after the last value, as a late one can change the type: 1 alone is N, but
    // "one" after it makes the column C. With an empty list, Take never runs and the draft must
    // still be C of size 1.
    const TDraftField field = profile.Draft();
    // EXPECT rather than ASSERT lets the remaining cases run after a mismatch, and the label tells
    // which row failed.
    EXPECT_EQ(field.type, c.type) << c.what;
    EXPECT_EQ(field.size, c.size) << c.what;
  }
}

}  // namespace
}  // namespace velkorin
