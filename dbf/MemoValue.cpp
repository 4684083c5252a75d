#include "dbf/MemoValue.h"

#include <cstdint>
#include <cstring>

#include "dbf/DbfFormat.h"
#include "dbf/MemoFile.h"

namespace velkorin {

void PutMemo(char* out, std::string_view value, TMemoFile* memo) {
  std::memset(out, dbf::kBlank, dbf::kMemoWidth);
  if (value.empty() || memo == nullptr) return;
  // A 32-bit block number has at most 10 digits: it always fits.
  uint32_t block = memo->Append(value);
  char* digit = out + dbf::kMemoWidth;
  do {
    *--digit = static_cast<char>('0' + block % 10);
    block /= 10;
  } while (block != 0);
}

}  // namespace velkorin
