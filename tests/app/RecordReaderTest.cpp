// The record reader on its own: the values it hands over, the lines it skips and the words it
// says about them; the header's names by the same cleaning.
#include "app/RecordReader.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "TestSupport.h"

namespace velkorin {
namespace {

#ifndef _WIN32  // the casing below is written for the default pair 1251/866
[[maybe_unused]] const int kDefaultCodePages = unsetenv("VELKORIN_CODEPAGES");
#endif

using Values = std::vector<std::pair<std::string, int32_t>>;

Values Taken(const RecordReader& reader) {
  Values out;
  for (const TMyDBF::TValue& value : reader.Values()) out.emplace_back(value.text, value.tag);
  return out;
}

TEST(RecordReaderTest, HandsOverCleanValuesAndSaysWhatItSkips) {
  test::TempDir dir;
  const std::string name = dir.File("in.csv");
  test::WriteFile(name,
                  "a;'b';skip;\"c\"\"d\"\n"
                  "\n"
                  "'x';\"y\"\"z\n"
                  " 1 ; \"2\" ;3;abc\xE0;\n"
                  "1;2\n");
  TextInput input;
  input.Open(name);
  RecordPlan plan;
  plan.columns = {{0, nullptr}, {1, nullptr}, {-1, nullptr}, {3, plan.casing.Table(true, false)}};
  plan.defaults = {{5, "D"}};
  RecordReader reader(input, {TextEncoding::Ansi, ';', '\'', false}, plan);

  using Outcome = RecordReader::Outcome;
  ASSERT_EQ(reader.Next(), Outcome::Record);
  EXPECT_EQ(Taken(reader), (Values{{"a", 0}, {"b", 1}, {"C\"D", 3}, {"D", 5}}));
  EXPECT_TRUE(reader.Warnings().empty());

  EXPECT_EQ(reader.Next(), Outcome::Empty);
  EXPECT_TRUE(reader.Warnings().empty());

  // The warning shows the line as it was read (its quotes and apostrophes as they were), with
  // the delimiter appended; the count starts after the header.
  EXPECT_EQ(reader.Next(), Outcome::Skipped);
  EXPECT_EQ(reader.LineCount(), 3);
  EXPECT_EQ(reader.Warnings(),
            (std::vector<std::string>{
                "***Warning: Line [4] CSV fields order incorrect (ignoring) 'x';\"y\"\"z;"}));

  // Blanks go before quotes; the casing is the OEM one (1251 "a" with grave is 866 0xA0).
  ASSERT_EQ(reader.Next(), Outcome::Record);
  EXPECT_EQ(Taken(reader), (Values{{"1", 0}, {"2", 1}, {"ABC\x80", 3}, {"D", 5}}));

  EXPECT_EQ(reader.Next(), Outcome::Skipped);
  EXPECT_EQ(reader.Warnings(),
            (std::vector<std::string>{
                "***Warning: Line [6] CSV fields order incorrect (ignoring) 1;2;"}));
  EXPECT_TRUE(reader.AtEnd());
  input.Close();
}

TEST(RecordReaderTest, HeaderNamesAreCleanedAsValuesAre) {
  TTaggedList names;
  const InputFormat format{TextEncoding::Ansi, ';', '"', false};
  CutHeaderNames("  \"Id\"; 'Name' ;\"Ci\"\"ty\";Note;  ", format, names);
  std::vector<std::string> got;
  for (int i = 0; i < names.Count(); ++i) got.push_back(names.Text(i));
  EXPECT_EQ(got, (std::vector<std::string>{"Id", "Name", "Ci\"ty", "Note"}));
}

}  // namespace
}  // namespace velkorin
