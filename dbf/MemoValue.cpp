/*
 * Turns memo numbers into right-aligned decimal field text and back, while the memo's own text
 * goes to the sink.
 */
#include "dbf/MemoValue.h"

#include <cstring>

#include "dbf/DbfFormat.h"

namespace velkorin {

void PutMemo(char* out, std::string_view value, TMemoSink* memo) {
  if (value.empty() || memo == nullptr) {
    std::memset(out, dbf::kBlank, dbf::kMemoWidth);
    return;
  }
  PutMemoNumber(out, memo->Append(value));
}

void PutMemoNumber(char* out, uint32_t number) {
  std::memset(out, dbf::kBlank, dbf::kMemoWidth);
  char* digit = out + dbf::kMemoWidth;
  // Runs at least once, so number 0 is stored as a digit and not as blanks, which mean no memo.
  do {
    *--digit = static_cast<char>('0' + number % 10);
    number /= 10;
  } while (number != 0);
}

std::optional<uint32_t> MemoNumberIn(const char* field) {
  // The digits end the field: its last byte tells whether there are any.
  if (field[dbf::kMemoWidth - 1] == dbf::kBlank) return std::nullopt;
  uint32_t number = 0;
  for (int i = 0; i < dbf::kMemoWidth; ++i) {
    // Blanks add nothing: seven of them and then "120" build up 1, 12, 120.
    if (field[i] != dbf::kBlank) number = number * 10 + static_cast<uint32_t>(field[i] - '0');
  }
  return number;
}

}  // namespace velkorin
