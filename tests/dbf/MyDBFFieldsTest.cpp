// Field definitions and the field list: the checks of Add, Find, widths and offsets.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "dbf/DbfTestSupport.h"
#include "dbf/MyDBFLite.h"

namespace velkorin {
namespace {

using test::Bytes;
using test::ExpectError;

// One call of Add with its expected outcome. The type and name vary from case to case, while the
// size is always 7, so no case here fails because of its size.
struct AddCase {
  const char* title;
  std::vector<std::string> existing;  // added as C fields of size 1 beforehand
  std::string name;
  char type;
  const char* error;  // nullptr: accepted
};

// Where a definition breaks two rules, the message shows which check runs first: "name" with type
// X beside NAME reports the duplicate, and ABCDEFGHIJK with type x reports the length. Changing
// the order of the checks in Add fails these cases even if each check still works.
TEST(MyDbfFieldsListTest, AddChecksInOrder) {
  // The lower-case letters expect this same message, so type letters are compared exactly,
  // although field names are compared without regard to ASCII case.
  const char* badType = "Only \"C\", \"D\", \"N\", \"L\" or \"M\" fields are supported at this time";
  const std::vector<AddCase> cases = {
      {"ten characters", {}, "ABCDEFGHIJ", 'C', nullptr},
      {"eleven characters", {}, "ABCDEFGHIJK", 'C', "Too long field name: ABCDEFGHIJK"},
      {"empty name", {}, "", 'D', "Too long field name: "},
      {"name kept with blanks", {}, " a b ", 'C', nullptr},
      {"ASCII case duplicate", {"NAME"}, "Name", 'C', "Field duplicates not allowed!"},
      {"national letters differ", {"\xC9T"}, "\xE9T", 'C', nullptr},
      {"same national letter", {"\xC9t"}, "\xC9T", 'C', "Field duplicates not allowed!"},
      {"duplicate before type", {"NAME"}, "name", 'X', "Field duplicates not allowed!"},
      {"lower-case c", {}, "CODE", 'c', badType},
      {"lower-case d", {}, "CODE", 'd', badType},
      {"lower-case n", {}, "CODE", 'n', badType},
      {"lower-case l", {}, "CODE", 'l', badType},
      {"memo type, lower case", {}, "CODE", 'm', badType},
      {"numeric type", {}, "CODE", 'N', nullptr},
      {"logical type", {}, "CODE", 'L', nullptr},
      {"length before type", {}, "ABCDEFGHIJK", 'x', "Too long field name: ABCDEFGHIJK"},
      {"date", {"NAME"}, "BORN", 'D', nullptr},
  };
  for (const AddCase& c : cases) {
    SCOPED_TRACE(c.title);
    // Each case gets a new list, since a name left from an earlier case would turn up as a
    // duplicate.
    TMyDbfFieldsList list;
    for (const std::string& name : c.existing) list.Add(name, 'C', 1);
    const int before = list.Count();
    if (c.error == nullptr) {
      TMyDBFField& field = list.Add(c.name, c.type, 7);
      EXPECT_EQ(before + 1, list.Count());
      // The addresses are compared, not the contents: Add must return the stored field itself, so
      // that changes made through the reference reach the list.
      EXPECT_EQ(&field, &list.Items(before));
      EXPECT_EQ(c.name, field.FieldName);
      EXPECT_EQ(c.type, field.FieldType);
      EXPECT_EQ(7, field.FieldSize);
    } else {
      ExpectError([&] { list.Add(c.name, c.type, 7); }, "Exception", c.error);
      // A refused definition must leave nothing behind, not even a half-filled entry.
      EXPECT_EQ(before, list.Count());
      // The next definition takes the place the failed one would have had.
      list.Add("NEXT", 'C', 2);
      EXPECT_EQ("NEXT", list.Items(before).FieldName);
    }
  }
}

// Folding stops at ASCII: 0xC9 and 0xE9 stay different letters. The whole name has to match, so
// one letter less or more finds nothing, and a miss gives nullptr, not an exception.
TEST(MyDbfFieldsListTest, FindFoldsAsciiOnly) {
  TMyDbfFieldsList list;
  EXPECT_EQ(nullptr, list.Find("NAME"));
  // The escape \xC9 ends at the m. A letter from a to f right after it would be read as part of
  // the number, and the literal would have to be split there.
  TMyDBFField& name = list.Add("Na\xC9me", 'C', 5);
  list.Add("X", 'D', 0);
  // The reference was taken before X was added, so this also requires that a growing list does not
  // move its earlier fields.
  EXPECT_EQ(&name, list.Find("nA\xC9ME"));
  EXPECT_EQ(nullptr, list.Find("nA\xE9ME"));
  EXPECT_EQ(nullptr, list.Find("Na\xC9m"));
  EXPECT_EQ(nullptr, list.Find("Na\xC9mes"));
  EXPECT_EQ(&list.Items(1), list.Find("x"));
}

// Text and numbers are as wide as declared. A date takes 8 bytes and a logical 1 whatever size is
// declared, so D with 10 gives 8 and L with 250 gives 1.
TEST(MyDbfFieldsListTest, Widths) {
  TMyDbfFieldsList list;
  struct {
    char type;
    uint8_t size;
    int width;
  } const cases[] = {{'C', 0, 0},  {'C', 1, 1},   {'C', 255, 255}, {'D', 0, 8},
                     {'D', 8, 8},  {'D', 10, 8},  {'D', 250, 8},   {'N', 1, 1},
                     {'N', 20, 20}, {'L', 0, 1},  {'L', 1, 1},     {'L', 250, 1}};
  int i = 0;
  for (const auto& c : cases) {
    // The counter makes each name different, as Add refuses duplicates.
    const TMyDBFField& field = list.Add("F" + std::to_string(i++), c.type, c.size);
    // The size is widened to int because a uint8_t would be printed as a character.
    EXPECT_EQ(c.width, field.Width()) << c.type << int{c.size};
    EXPECT_EQ(c.size, field.FieldSize);  // the declared size is kept for a date too
  }
}

// An offset is the sum of the widths before the field: 10 for A, then 10 + 8 = 18, then 18 + 5 =
// 23. The date counts with its 8 bytes although it was declared with size 0.
TEST(MyDbfFieldsListTest, FieldOffsetAndIndexErrors) {
  TMyDbfFieldsList list;
  EXPECT_EQ(0, list.FieldOffset(0));
  list.Add("A", 'C', 10);
  list.Add("B", 'D', 0);
  list.Add("C", 'C', 5);
  // A negative index gives 0 here, while Items throws for it.
  EXPECT_EQ(0, list.FieldOffset(-1));
  EXPECT_EQ(0, list.FieldOffset(0));
  EXPECT_EQ(10, list.FieldOffset(1));
  EXPECT_EQ(18, list.FieldOffset(2));
  // An index equal to the count is allowed and gives the total width; only the one after it
  // throws.
  EXPECT_EQ(23, list.FieldOffset(3));
  ExpectError([&] { list.FieldOffset(4); }, "EListError", "List index out of bounds (4)");
  EXPECT_EQ("C", list.Items(2).FieldName);
  ExpectError([&] { list.Items(3); }, "EListError", "List index out of bounds (3)");
  ExpectError([&] { list.Items(-1); }, "EListError", "List index out of bounds (-1)");
}

// The field is written between two 0xFF bytes, which must survive. Short text is filled up with
// zero bytes, not blanks, and ABCDE is cut to its first three bytes.
TEST(MyDBFFieldTest, PutValuePadsAndCutsWithinTheField) {
  TMyDbfFieldsList list;
  const TMyDBFField& field = list.Add("CODE", 'C', 3);
  struct {
    const char* value;
    std::string bytes;
  } const cases[] = {
      {"", Bytes({0xFF, 0x00, 0x00, 0x00, 0xFF})},
      {"AB", Bytes({0xFF, 0x41, 0x42, 0x00, 0xFF})},
      {"ABC", Bytes({0xFF, 0x41, 0x42, 0x43, 0xFF})},
      {"ABCDE", Bytes({0xFF, 0x41, 0x42, 0x43, 0xFF})},
      {" a\xE9", Bytes({0xFF, 0x20, 0x61, 0xE9, 0xFF})},
  };
  for (const auto& c : cases) {
    std::string buffer = Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
    field.PutValue(buffer.data() + 1, c.value);
    EXPECT_EQ(c.bytes, buffer) << c.value;
  }
}

// The cases fit these limits: size 1 to 20, at most 15 decimals, and with decimals at least two
// places more than their number, for a digit and the point. So 17.15 passes and 16.15 does not.
TEST(MyDbfFieldsListTest, NumericSizes) {
  struct {
    uint8_t size;
    uint8_t decimals;
    bool accepted;
  } const cases[] = {{1, 0, true},   {20, 0, true},   {20, 15, true},  {3, 1, true},
                     {17, 15, true}, {0, 0, false},   {21, 0, false},  {255, 0, false},
                     {2, 1, false},  {16, 15, false}, {20, 16, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.size) + "." + std::to_string(c.decimals));
    TMyDbfFieldsList list;
    if (c.accepted) {
      const TMyDBFField& field = list.Add("AMOUNT", 'N', c.size, c.decimals);
      EXPECT_EQ(c.size, field.FieldSize);
      EXPECT_EQ(c.decimals, field.FieldDecimals);
      EXPECT_EQ(c.size, field.Width());
    } else {
      ExpectError([&] { list.Add("AMOUNT", 'N', c.size, c.decimals); }, "Exception",
                  "Field size out of range: AMOUNT");
      EXPECT_EQ(0, list.Count());
    }
  }
  // The duplicate, the name and the type are checked before the size.
  TMyDbfFieldsList list;
  list.Add("AMOUNT", 'C', 1);
  ExpectError([&] { list.Add("amount", 'N', 0); }, "Exception", "Field duplicates not allowed!");
  ExpectError([&] { list.Add("ABCDEFGHIJK", 'N', 0); }, "Exception", "Too long field name: ABCDEFGHIJK");
  // Only a number has decimals.
  EXPECT_EQ(0, list.Add("TEXT", 'C', 5, 2).FieldDecimals);
  EXPECT_EQ(0, list.Add("FLAG", 'L', 1, 2).FieldDecimals);
}

TEST(MyDBFFieldTest, PutValueByType) {
  TMyDbfFieldsList list;
  const TMyDBFField& text = list.Add("TEXT", 'C', 4);
  const TMyDBFField& day = list.Add("DAY", 'D', 8);
  // Seven places with two decimals hold 1234.50 exactly. 12345.00 would need eight, so the field
  // is filled with asterisks rather than cut to a wrong number.
  const TMyDBFField& amount = list.Add("AMOUNT", 'N', 7, 2);
  // The declared 9 has no effect on the bytes: a logical is written as one character.
  const TMyDBFField& flag = list.Add("FLAG", 'L', 9);
  const std::optional<TValueProblem> none;
  // A problem does not stop the writing: the field still gets blanks, asterisks or a question
  // mark. An impossible date such as 31.02.2011 becomes 19000000 and is not reported as a problem,
  // and -2,675 is rounded to -2.68 and set to the right.
  struct {
    const TMyDBFField& field;
    const char* value;
    std::string bytes;
    std::optional<TValueProblem> problem;
  } const cases[] = {
      {text, "AB", Bytes({'|', 'A', 'B', 0, 0, '|'}), none},
      {text, "1 234,5", Bytes({'|', '1', ' ', '2', '3', '|'}), none},
      {day, "31.12.2011", "|20111231|", none},
      {day, "31.02.2011", "|19000000|", none},
      {amount, "1 234,5", "|1234.50|", none},
      {amount, "-2,675", "|  -2.68|", none},
      {amount, "", "|       |", none},
      {amount, "12a", "|       |", TValueProblem::NotANumber},
      {amount, "12345", "|*******|", TValueProblem::NumberTooWide},
      {flag, "yes", "|T|", none},
      {flag, "\xAD\xA5\xE2", "|F|", none},  // нет in 866
      {flag, "", "|?|", none},
      {flag, "maybe", "|?|", TValueProblem::NotALogical},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.field.FieldName + ": " + c.value);
    // The two extra bytes are the bars around the field, which show any write outside its width.
    std::string buffer(static_cast<size_t>(c.field.Width()) + 2, '|');
    EXPECT_EQ(c.problem, c.field.PutValue(buffer.data() + 1, c.value, test::Today20110305));
    EXPECT_EQ(c.bytes, buffer);
    // ProblemWith must give the same answer as PutValue without a buffer to write to.
    EXPECT_EQ(c.problem, c.field.ProblemWith(c.value));
  }
}

// Empty text and dates are zero bytes, an empty number is blanks and an empty logical is a
// question mark. An empty date thus differs from the 19000000 of an impossible one.
TEST(MyDBFFieldTest, PutEmptyByType) {
  TMyDbfFieldsList list;
  // The fields are added while the table is being filled in, so their references must stay good
  // through the later Add calls.
  struct {
    const TMyDBFField& field;
    std::string bytes;
  } const cases[] = {
      {list.Add("TEXT", 'C', 3), Bytes({'|', 0, 0, 0, '|'})},
      {list.Add("DAY", 'D', 8), Bytes({'|', 0, 0, 0, 0, 0, 0, 0, 0, '|'})},
      {list.Add("AMOUNT", 'N', 4, 1), "|    |"},
      {list.Add("FLAG", 'L', 1), "|?|"},
  };
  for (const auto& c : cases) {
    std::string buffer(static_cast<size_t>(c.field.Width()) + 2, '|');
    c.field.PutEmpty(buffer.data() + 1);
    EXPECT_EQ(c.bytes, buffer) << c.field.FieldName;
  }
}

TEST(MyDBFFieldTest, ProblemTexts) {
  EXPECT_EQ("not a number", ValueProblemText(TValueProblem::NotANumber));
  EXPECT_EQ("number too wide", ValueProblemText(TValueProblem::NumberTooWide));
  EXPECT_EQ("not a logical value", ValueProblemText(TValueProblem::NotALogical));
}

}  // namespace
}  // namespace velkorin
