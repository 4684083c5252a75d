// The ten bytes of an M field: a number right-aligned behind blanks, written and read back; a
// value handed to the sink, the empty value not.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dbf/MemoValue.h"

namespace velkorin {
namespace {

TEST(MemoValue, NumbersWrittenAndReadBack) {
  const struct {
    uint32_t number;
    const char* field;
  } cases[] = {
      {0, "         0"},
      {7, "         7"},
      {1234, "      1234"},
      {1000000000, "1000000000"},
      {4294967295u, "4294967295"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.number);
    std::string field(10, 'x');
    PutMemoNumber(field.data(), c.number);
    EXPECT_EQ(field, c.field);
    EXPECT_EQ(MemoNumberIn(field.data()), std::optional<uint32_t>(c.number));
  }
  EXPECT_EQ(MemoNumberIn("          "), std::nullopt);
}

// Answers 41 for every text and keeps them.
struct Sink final : TMemoSink {
  uint32_t Append(std::string_view text) override {
    texts.emplace_back(text);
    return 41;
  }
  std::vector<std::string> texts;
};

TEST(MemoValue, TheSinksNumberOrBlanks) {
  Sink sink;
  std::string field(10, 'x');
  PutMemo(field.data(), "text", &sink);
  EXPECT_EQ(field, "        41");
  PutMemo(field.data(), "", &sink);
  EXPECT_EQ(field, "          ");
  field.assign(10, 'x');
  PutMemo(field.data(), "text", nullptr);
  EXPECT_EQ(field, "          ");
  EXPECT_EQ(sink.texts, std::vector<std::string>{"text"});
}

}  // namespace
}  // namespace velkorin
