// Field definitions and the field list: the checks of Add, Find, widths and offsets.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dbf/DbfTestSupport.h"
#include "dbf/MyDBFLite.h"

namespace velkorin {
namespace {

using test::Bytes;
using test::ExpectError;

struct AddCase {
  const char* title;
  std::vector<std::string> existing;  // added as C fields of size 1 beforehand
  std::string name;
  char type;
  const char* error;  // nullptr: accepted
};

TEST(MyDbfFieldsListTest, AddChecksInOrder) {
  const std::string tooLong = "Too long field name: ";
  const std::string badType = "Only \"C\" or \"D\" fields are supported at this time";
  const std::string duplicate = "Field duplicates not allowed!";
  const std::vector<AddCase> cases = {
      {"ten characters", {}, "ABCDEFGHIJ", 'C', nullptr},
      {"eleven characters", {}, "ABCDEFGHIJK", 'C', "Too long field name: ABCDEFGHIJK"},
      {"empty name", {}, "", 'D', "Too long field name: "},
      {"name kept with blanks", {}, " a b ", 'C', nullptr},
      {"ASCII case duplicate", {"NAME"}, "Name", 'C', "Field duplicates not allowed!"},
      {"national letters differ", {"\xC9T"}, "\xE9T", 'C', nullptr},
      {"same national letter", {"\xC9t"}, "\xC9T", 'C', "Field duplicates not allowed!"},
      {"duplicate before type", {"NAME"}, "name", 'X', "Field duplicates not allowed!"},
      {"lower-case c", {}, "CODE", 'c', "Only \"C\" or \"D\" fields are supported at this time"},
      {"lower-case d", {}, "CODE", 'd', "Only \"C\" or \"D\" fields are supported at this time"},
      {"numeric type", {}, "CODE", 'N', "Only \"C\" or \"D\" fields are supported at this time"},
      {"length before type", {}, "ABCDEFGHIJK", 'x', "Too long field name: ABCDEFGHIJK"},
      {"date", {"NAME"}, "BORN", 'D', nullptr},
  };
  for (const AddCase& c : cases) {
    SCOPED_TRACE(c.title);
    TMyDbfFieldsList list;
    for (const std::string& name : c.existing) list.Add(name, 'C', 1);
    const int before = list.Count();
    if (c.error == nullptr) {
      TMyDBFField& field = list.Add(c.name, c.type, 7);
      EXPECT_EQ(before + 1, list.Count());
      EXPECT_EQ(&field, &list.Items(before));
      EXPECT_EQ(c.name, field.FieldName);
      EXPECT_EQ(c.type, field.FieldType);
      EXPECT_EQ(7, field.FieldSize);
    } else {
      ExpectError([&] { list.Add(c.name, c.type, 7); }, "Exception", c.error);
      EXPECT_EQ(before, list.Count());
      // The next definition takes the place the failed one would have had.
      list.Add("NEXT", 'C', 2);
      EXPECT_EQ("NEXT", list.Items(before).FieldName);
    }
  }
}

TEST(MyDbfFieldsListTest, FindFoldsAsciiOnly) {
  TMyDbfFieldsList list;
  EXPECT_EQ(nullptr, list.Find("NAME"));
  TMyDBFField& name = list.Add("Na\xC9me", 'C', 5);
  list.Add("X", 'D', 0);
  EXPECT_EQ(&name, list.Find("nA\xC9ME"));
  EXPECT_EQ(nullptr, list.Find("nA\xE9ME"));
  EXPECT_EQ(nullptr, list.Find("Na\xC9m"));
  EXPECT_EQ(nullptr, list.Find("Na\xC9mes"));
  EXPECT_EQ(&list.Items(1), list.Find("x"));
}

TEST(MyDbfFieldsListTest, Widths) {
  TMyDbfFieldsList list;
  struct {
    char type;
    uint8_t size;
    int width;
  } const cases[] = {{'C', 0, 0}, {'C', 1, 1}, {'C', 255, 255}, {'D', 0, 8},
                     {'D', 8, 8}, {'D', 10, 8}, {'D', 250, 8}};
  int i = 0;
  for (const auto& c : cases) {
    const TMyDBFField& field = list.Add("F" + std::to_string(i++), c.type, c.size);
    EXPECT_EQ(c.width, field.Width()) << c.type << int{c.size};
    EXPECT_EQ(c.size, field.FieldSize);  // the declared size is kept for a date too
  }
}

TEST(MyDbfFieldsListTest, FieldOffsetAndIndexErrors) {
  TMyDbfFieldsList list;
  EXPECT_EQ(0, list.FieldOffset(0));
  list.Add("A", 'C', 10);
  list.Add("B", 'D', 0);
  list.Add("C", 'C', 5);
  EXPECT_EQ(0, list.FieldOffset(-1));
  EXPECT_EQ(0, list.FieldOffset(0));
  EXPECT_EQ(10, list.FieldOffset(1));
  EXPECT_EQ(18, list.FieldOffset(2));
  EXPECT_EQ(23, list.FieldOffset(3));
  ExpectError([&] { list.FieldOffset(4); }, "EListError", "List index out of bounds (4)");
  EXPECT_EQ("C", list.Items(2).FieldName);
  ExpectError([&] { list.Items(3); }, "EListError", "List index out of bounds (3)");
  ExpectError([&] { list.Items(-1); }, "EListError", "List index out of bounds (-1)");
}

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

}  // namespace
}  // namespace velkorin
