/*
 * Checks a list of texts that each carry an integer tag, with searches that ignore case in code
 * page 1251. Entries are reached by the zero-based index that Add returns, and both searches give
 * the lowest matching index or -1. Each test builds its own list, so no entries pass between
 * tests. Clearing is checked by refilling the list and looking for what it held before.
 */
#include "tables/TaggedList.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "io/Errors.h"

namespace velkorin {
namespace {

// The Cyrillic cases below are written for the default ANSI code page 1251.
#ifndef _WIN32  // Windows has the system's pair, 1251/866 under a Russian setting
[[maybe_unused]] const int kDefaultCodePages = unsetenv("VELKORIN_CODEPAGES");
#endif

TEST(TaggedListTest, AddReadAndReplace) {
  TTaggedList list;
  EXPECT_TRUE(list.Empty());
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(list.Add("first"), 0);
  EXPECT_EQ(list.Add("second", -3), 1);
  EXPECT_FALSE(list.Empty());
  EXPECT_EQ(list.Count(), 2);
  EXPECT_EQ(list.Text(0), "first");
  EXPECT_EQ(list.Tag(0), 0);
  EXPECT_EQ(list.Tag(1), -3);

  list.SetText(1, "other");
  list.SetTag(0, 2147483647);
  list.MutableText(0).append("!");
  EXPECT_EQ(list.Text(0), "first!");
  EXPECT_EQ(list.Text(1), "other");
  EXPECT_EQ(list.Tag(0), 2147483647);
  EXPECT_EQ(list.Tag(1), -3);
}

TEST(TaggedListTest, AddCopiesAnEntryOfTheSameList) {
  TTaggedList list;
  list.Add("ab", 1);
  // Each pass feeds the list one of its own entries while it may have to grow, which could move
  // the very text being added. "ab" starts at index 0, so pass i returns i + 1.
  for (int i = 0; i < 40; ++i) EXPECT_EQ(list.Add(list.Text(i), i), i + 1);
  for (int i = 0; i <= 40; ++i) EXPECT_EQ(list.Text(i), "ab") << i;
}

TEST(TaggedListTest, IndexOfTextIgnoresCase) {
  TTaggedList list;
  list.Add("Name");
  list.Add("\xC8\xEC\xFF");  // Имя
  list.Add("NAME");
  list.Add("\xB8\xE6");      // ёж
  list.Add("");
  struct Case {
    std::string text;
    int index;
  };
  // Entries 0 and 2 differ only in case, and the lower index wins. The whole text must match, so
  // "Nam" and "Names" both miss.
  const Case cases[] = {
      {"Name", 0},          {"nAmE", 0},  {"\xE8\xCC\xDF", 1},  // иМЯ
      {"\xA8\xC6", 3},      {"", 4},      {"Nam", -1},
      {"Names", -1},        {"N\xC0me", -1},  // А is not a
      {"\xC8\xEC", -1},
  };
  for (const auto& c : cases) EXPECT_EQ(list.IndexOfText(c.text), c.index) << c.text;
}

TEST(TaggedListTest, IndexOfTag) {
  TTaggedList list;
  list.Add("a", 5);
  list.Add("b", -1);
  list.Add("c", 5);
  list.Add("d");
  EXPECT_EQ(list.IndexOfTag(5), 0);
  // Here -1 is an ordinary tag, found at index 1; as a result it means no match.
  EXPECT_EQ(list.IndexOfTag(-1), 1);
  EXPECT_EQ(list.IndexOfTag(0), 3);
  EXPECT_EQ(list.IndexOfTag(6), -1);
}

TEST(TaggedListTest, IndexOutOfBounds) {
  TTaggedList list;
  list.Add("a");
  list.Add("b");
  const std::function<void(int)> accessors[] = {
      [&](int i) { (void)list.Text(i); },
      [&](int i) { (void)list.MutableText(i); },
      [&](int i) { list.SetText(i, "x"); },
      [&](int i) { (void)list.Tag(i); },
      [&](int i) { list.SetTag(i, 1); },
  };
  for (const auto& access : accessors) {
    // With two entries, 2 is the first index past the end.
    for (int index : {5, 2, -1}) {
      try {
        access(index);
        ADD_FAILURE() << "no error for index " << index;
      } catch (const EListError& e) {
        EXPECT_STREQ(e.KindName(), "EListError");
        EXPECT_EQ(e.Message(), "List index out of bounds (" + std::to_string(index) + ")");
      }
    }
  }
  EXPECT_EQ(list.Text(1), "b");
}

TEST(TaggedListTest, ClearKeepsStorageButForgetsEntries) {
  TTaggedList list;
  const std::string longText(200, 'x');
  list.Add(longText, 9);
  list.Add("Name", 4);
  list.Clear();
  EXPECT_TRUE(list.Empty());
  EXPECT_EQ(list.Count(), 0);
  EXPECT_THROW((void)list.Text(0), EListError);
  EXPECT_EQ(list.IndexOfText("Name"), -1);
  EXPECT_EQ(list.IndexOfTag(9), -1);

  // The refilled entry reuses the old text's storage and starts afresh.
  EXPECT_EQ(list.Add("y"), 0);
  EXPECT_EQ(list.Text(0), "y");
  EXPECT_EQ(list.Tag(0), 0);
  EXPECT_GE(list.MutableText(0).capacity(), longText.size());
  // Entry 1 has not been refilled, so its earlier text and tag must stay out of reach.
  EXPECT_EQ(list.IndexOfText("Name"), -1);
  EXPECT_EQ(list.IndexOfTag(4), -1);
}

}  // namespace
}  // namespace velkorin
