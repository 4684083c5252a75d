// Values of L fields: the words of both alphabets in any letter case, as OEM bytes. The tests run
// with the default pair (ANSI 1251, OEM 866): Д 84, д A4, А 80, а A0, Н 8D, н AD, Е 85, е A5,
// Т 92, т E2.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dbf/LogicalValue.h"

namespace velkorin {
namespace {

struct LogicalCase {
  std::string value;
  char stored;
  bool recognised = true;
};

TEST(LogicalValueTest, Words) {
  const std::vector<LogicalCase> cases = {
      {"T", 'T'},      {"t", 'T'},     {"TRUE", 'T'},  {"true", 'T'},  {"TrUe", 'T'},
      {"Y", 'T'},      {"y", 'T'},     {"YES", 'T'},   {"yes", 'T'},   {"yEs", 'T'},
      {"1", 'T'},      {" yes ", 'T'}, {"\tT\t", 'T'},
      {"F", 'F'},      {"f", 'F'},     {"FALSE", 'F'}, {"false", 'F'}, {"fAlSe", 'F'},
      {"N", 'F'},      {"n", 'F'},     {"NO", 'F'},    {"no", 'F'},    {"nO", 'F'},
      {"0", 'F'},
      // Д, д, ДА, да, Да, дА
      {"\x84", 'T'},   {"\xA4", 'T'},  {"\x84\x80", 'T'}, {"\xA4\xA0", 'T'},
      {"\x84\xA0", 'T'}, {"\xA4\x80", 'T'},
      // Н, н, НЕТ, нет, Нет, нЕт
      {"\x8D", 'F'},   {"\xAD", 'F'},  {"\x8D\x85\x92", 'F'}, {"\xAD\xA5\xE2", 'F'},
      {"\x8D\xA5\xE2", 'F'}, {"\xAD\x85\xE2", 'F'},
      // the empty value is the unset logical, without a complaint
      {"", '?'},       {"   ", '?'},
      // anything else
      {"2", '?', false},      {"TR", '?', false},      {"yess", '?', false},
      {"ja", '?', false},     {"oui", '?', false},     {"+1", '?', false},
      {"1.0", '?', false},    {"01", '?', false},      {"T F", '?', false},
      {"?", '?', false},      {"\x84\x80!", '?', false},  // да!
      {"\x84 \x80", '?', false},                          // Д А
      {"\x84\x80\x80", '?', false},                       // ДАА
      {"\xE4\xE0", '?', false},                           // да in 1251 bytes: фр in 866
      {"HET", '?', false},                                // Latin letters that look like НЕТ
      {"\x92", '?', false},                               // Т: Cyrillic, not the Latin T
  };
  for (const LogicalCase& c : cases) {
    char field[3] = {'#', '#', '#'};
    EXPECT_EQ(PutLogical(field + 1, c.value), c.recognised) << c.value;
    EXPECT_EQ(std::string(field, 3), (std::string{'#', c.stored, '#'})) << c.value;
  }
}

}  // namespace
}  // namespace velkorin
