// Helpers shared by the DBF writer tests: literal bytes, fixed "today" dates, value lists and
// checking an error's kind and message.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

#include "dbf/MyDBFLite.h"
#include "io/Errors.h"
#include "tables/TaggedList.h"

namespace velkorin {

// Puts a writer into states that only billions of records or a bypassed WriteStructure reach.
struct TMyDBFTestAccess {
  static void SetRecordCount(TMyDBF& writer, int32_t count) { writer.recordCount_ = count; }
  static void SetRecordSize(TMyDBF& writer, int32_t size) { writer.recordSize_ = size; }
};

namespace test {

inline std::string Bytes(std::initializer_list<uint8_t> bytes) {
  std::string out;
  for (uint8_t b : bytes) out.push_back(static_cast<char>(b));
  return out;
}

inline platform::Date Today20110305() { return {2011, 3, 5}; }

// A value list: each entry is a text and the field index it is for.
inline TTaggedList Values(std::initializer_list<std::pair<std::string_view, int32_t>> entries) {
  TTaggedList list;
  for (const auto& [text, tag] : entries) list.Add(text, tag);
  return list;
}

template <class Action>
void ExpectError(Action&& action, std::string_view kind, std::string_view message) {
  try {
    action();
  } catch (const Exception& e) {
    EXPECT_EQ(kind, e.KindName());
    EXPECT_EQ(message, e.Message());
    return;
  }
  ADD_FAILURE() << "no error raised; expected " << kind << ": " << message;
}

}  // namespace test
}  // namespace velkorin
