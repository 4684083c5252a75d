#include "app/LineBlocks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestSupport.h"

namespace velkorin {
namespace {

using Lines = std::vector<std::string>;

// The lines of a block, as the chain would give them.
Lines LinesOf(const LineBlock& block) {
  Lines lines;
  for (size_t i = 0; i < block.LineCount(); ++i) lines.emplace_back(block.Line(i));
  return lines;
}

// A block of the lines given, numbered from firstLine.
LineBlock Block(const Lines& lines, int64_t firstLine, bool final) {
  LineBlock block;
  for (const std::string& line : lines) {
    block.bytes += line;
    block.ends.push_back(block.bytes.size());
  }
  block.firstLine = firstLine;
  block.final = final;
  return block;
}

TEST(LineBlocksTest, BlocksTakeTheInputsLinesUpToTheirLimits) {
  test::TempDir dir;
  const std::string name = dir.File("in.csv");
  test::WriteFile(name, "a\r\n\nbcd\nef\r\ngh\r\ni");
  TextInput input;
  input.Open(name);
  LineBlock block;
  struct Step {
    Lines lines;
    int64_t firstLine;
    bool final;
  };
  // Two lines a block, or fewer once three bytes are in; the last line has no line end. A block
  // is final only when the input was seen to end before a limit.
  const Step expected[] = {
      {{"a", ""}, 0, false}, {{"bcd"}, 2, false}, {{"ef", "gh"}, 3, false}, {{"i"}, 5, true}};
  int64_t next = 0;
  for (const Step& step : expected) {
    ASSERT_FALSE(input.Eof());
    EXPECT_TRUE(ReadBlock(input, {2, 3, 60000}, next, block));
    EXPECT_EQ(LinesOf(block), step.lines);
    EXPECT_EQ(block.firstLine, step.firstLine);
    EXPECT_EQ(block.final, step.final);
    next = block.EndLine();
  }
  EXPECT_TRUE(input.Eof());
  input.Close();
}

TEST(LineBlocksTest, AChainWithoutMoreEndsWithItsBlockAndSaysWhenThatWasNotTheInputsEnd) {
  for (const bool final : {false, true}) {
    const LineBlock block = Block({"x", "y"}, 5, final);
    LineChain chain;
    chain.Reset({&block}, 1);
    EXPECT_EQ(chain.NextLine(), 6);
    ASSERT_FALSE(chain.Eof());
    EXPECT_EQ(chain.ReadLine(), "y");
    EXPECT_FALSE(chain.Starved());
    EXPECT_TRUE(chain.AtBlockEnd());
    EXPECT_TRUE(chain.Eof());
    EXPECT_EQ(chain.Starved(), !final);
    chain.ClearStarved();
    EXPECT_FALSE(chain.Starved());
  }
}

TEST(LineBlocksTest, AChainAsksForMoreBlocksAndRewindsAcrossThem) {
  const LineBlock first = Block({"a", "b"}, 0, false);
  const LineBlock second = Block({"c"}, 2, false);
  const LineBlock third = Block({"d"}, 3, true);
  const LineBlock* more[] = {&second, &third};
  size_t asked = 0;
  LineChain chain;
  chain.Reset({&first}, 1, [&]() -> const LineBlock* { return asked < 2 ? more[asked++] : nullptr; });
  EXPECT_EQ(chain.ReadLine(), "b");
  chain.Mark();
  Lines read;
  while (!chain.Eof()) read.emplace_back(chain.ReadLine());
  EXPECT_EQ(read, (Lines{"c", "d"}));
  EXPECT_EQ(asked, 2u);  // not asked once the last block is the input's last
  EXPECT_FALSE(chain.Starved());
  chain.Rewind();
  EXPECT_EQ(chain.NextLine(), 2);
  ASSERT_FALSE(chain.Eof());
  EXPECT_EQ(chain.ReadLine(), "c");
  EXPECT_TRUE(chain.AtBlockEnd());
  EXPECT_EQ(chain.NextLine(), 3);
}

}  // namespace
}  // namespace velkorin
