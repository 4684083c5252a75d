// The record reader on its own: the values it hands over, the lines it skips and the words it
// says about them; the header's names by the same cleaning.
#include "app/RecordReader.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <tuple>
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

// What a reader makes of every line of bytes under a header of two columns: "R" and the values
// parted by "|" for a record, the warnings for a line skipped, "E" for an empty line; "@" and
// the record's line, "/" and the line count after each.
std::vector<std::string> Transcript(const std::string& bytes, InputFormat format) {
  test::TempDir dir;
  const std::string name = dir.File("in.csv");
  test::WriteFile(name, bytes);
  TextInput input;
  input.Open(name);
  RecordPlan plan;
  plan.columns = {{0, nullptr}, {1, nullptr}};
  RecordReader reader(input, format, plan);
  std::vector<std::string> out;
  while (!reader.AtEnd()) {
    const RecordReader::Outcome outcome = reader.Next();
    std::string step;
    for (const std::string& warning : reader.Warnings()) step += warning + "\n";
    if (outcome == RecordReader::Outcome::Empty) step += "E";
    if (outcome == RecordReader::Outcome::Record) {
      step += "R";
      for (const TMyDBF::TValue& value : reader.Values()) step += "|" + std::string(value.text);
    }
    out.push_back(step + " @" + std::to_string(reader.RecordLine()) + " /" +
                  std::to_string(reader.LineCount()));
  }
  input.Close();
  return out;
}

using Steps = std::vector<std::string>;

TEST(RecordReaderTest, ValuesThatSpanLines) {
  const InputFormat comma{TextEncoding::Ansi, ',', '\0', false};
  const InputFormat padded{TextEncoding::Ansi, ',', '\0', true};
  const std::tuple<const char*, std::string, InputFormat, Steps> cases[] = {
      {"LF source", "1,\"two\nlines\"\n3,x\n", comma,
       {"R|1|two\r\nlines @1 /2", "R|3|x @3 /3"}},
      {"CR LF source", "1,\"two\r\nlines\"\r\n3,x\r\n", comma,
       {"R|1|two\r\nlines @1 /2", "R|3|x @3 /3"}},
      {"doubled quote and delimiter inside", "1,\"a \"\"b\"\",\nc,d\"\n", comma,
       {"R|1|a \"b\",\r\nc,d @1 /2"}},
      {"two breaks in one value", "\"x\ny\n\nz\",2\n3,4\n", comma,
       {"R|x\r\ny\r\n\r\nz|2 @1 /4", "R|3|4 @5 /5"}},
      {"value that ends the file", "1,\"a\nb\"", comma, {"R|1|a\r\nb @1 /2"}},
      {"an empty line inside the value", "1,\"a\n\nb\"\n", comma, {"R|1|a\r\n\r\nb @1 /3"}},
      {"quote never closed: the line alone, then the next ones", "1,\"a\n2,b\n3,c\n", comma,
       {"R|1|\"a, @1 /1", "R|2|b @2 /2", "R|3|c @3 /3"}},
      {"later warnings keep the file's numbers", "1,\"a\nb\"\n\n9\n", comma,
       {"R|1|a\r\nb @1 /2", "E @3 /3",
        "***Warning: Line [5] CSV fields order incorrect (ignoring) 9,\n @4 /4"}},
      {"a warning names the line where the record begins", "1,\"a\nb\",x\n", comma,
       {"***Warning: Line [2] CSV fields order incorrect (ignoring) 1,\"a\r\nb\",x,\n @1 /2"}},
      {"padding a value that spans lines", "\"a\nb\"\n", padded, {"R|a\r\nb| @1 /2"}},
      {"padding a quote never closed", "\"a\nb\n", padded,
       {"***Warning: Line [2] CSV fields order incorrect (ignoring) \"a,\n @1 /1",
        "R|b| @2 /2"}},
  };
  for (const auto& [what, bytes, format, steps] : cases)
    EXPECT_EQ(Transcript(bytes, format), steps) << what;
}

// Beyond the bound the first line is taken alone and the lines after it are read again.
TEST(RecordReaderTest, GatheringStopsAtItsBound) {
  const InputFormat comma{TextEncoding::Ansi, ',', '\0', false};
  const std::string big(kMaxGatheredText - 9, 'x');
  EXPECT_EQ(Transcript("1,\"a\n" + big + "\nb\"\n", comma),
            (Steps{"R|1|\"a, @1 /1",
                   "***Warning: Line [3] CSV fields order incorrect (ignoring) " + big + ",\n @2 /2",
                   "***Warning: Line [4] CSV fields order incorrect (ignoring) b\",\n @3 /3"}));
  // Just within the bound: 1,"a + CR LF + the line + CR LF + b" is 1 MiB.
  const std::string fits(kMaxGatheredText - 10, 'x');
  EXPECT_EQ(Transcript("1,\"a\n" + fits + "\nb\"\n", comma),
            (Steps{"R|1|a\r\n" + fits + "\r\nb @1 /3"}));
}

TEST(RecordReaderTest, Apostrophes) {
  const std::tuple<char, bool, std::string, Steps> cases[] = {
      // Replaced by default: a value between them loses them under an apostrophe header.
      {'\'', false, "'O'Hare',x'y\n", {"R|O\"Hare|x\"y @1 /1"}},
      {'"', false, "'O'Hare',x'y\n", {"R|O\"Hare|x\"y @1 /1"}},
      {'\0', false, "'a',b\n", {"R|\"a\"|b @1 /1"}},
      // Kept: a value between them loses them only under an apostrophe header.
      {'\'', true, "'O'Hare',x'y\n", {"R|O'Hare|x'y @1 /1"}},
      {'"', true, "'O'Hare',x'y\n", {"R|'O'Hare'|x'y @1 /1"}},
      {'"', true, "\"a'b\",'c\n", {"R|a'b|'c @1 /1"}},
      // Both ends must be quotes.
      {'"', false, "'free-moving' ferry,'x\n", {"R|\"free-moving\" ferry|\"x @1 /1"}},
      {'\'', true, "'free-moving' ferry,''\n", {"R|'free-moving' ferry| @1 /1"}},
      {'\'', true, "',x\n", {"R|'|x @1 /1"}},
  };
  for (const auto& [quote, keep, bytes, steps] : cases) {
    const InputFormat format{TextEncoding::Ansi, ',', quote, false, keep};
    EXPECT_EQ(Transcript(bytes, format), steps) << bytes << " keep " << keep;
  }
}

TEST(RecordReaderTest, HeaderNamesKeepApostrophesWhenAsked) {
  const std::tuple<char, bool, std::vector<std::string>> cases[] = {
      {'\'', false, {"Id", "O\"Hare", "\"x\" y"}},
      {'\'', true, {"Id", "O'Hare", "'x' y"}},
      {'"', true, {"'Id'", "'O'Hare'", "'x' y"}},
  };
  for (const auto& [quote, keep, expected] : cases) {
    TTaggedList names;
    CutHeaderNames("'Id','O'Hare','x' y", {TextEncoding::Ansi, ',', quote, false, keep}, names);
    std::vector<std::string> got;
    for (int i = 0; i < names.Count(); ++i) got.push_back(names.Text(i));
    EXPECT_EQ(got, expected) << quote << keep;
  }
}

// A CR-only input reads its lines, and its values that span lines, as an LF one does.
TEST(RecordReaderTest, CrOnlyInput) {
  const InputFormat comma{TextEncoding::Ansi, ',', '\0', false};
  EXPECT_EQ(Transcript("1,\"a\rb\"\r2,c\r", comma),
            (Steps{"R|1|a\r\nb @1 /2", "R|2|c @3 /3"}));
}

}  // namespace
}  // namespace velkorin
