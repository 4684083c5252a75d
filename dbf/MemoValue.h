// Values of M fields: the text goes to the memo file, the field holds the number of its first
// block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace velkorin {

namespace dbf {
inline constexpr int kMemoWidth = 10;  // a block number's digits, right-aligned, blanks before
}  // namespace dbf

// Where a record's memo texts go as its M fields are placed: the memo file, or a keeper that
// holds them for the memo file until the record's turn comes.
class TMemoSink {
 public:
  virtual ~TMemoSink() = default;
  // Takes one memo's text (already in the file's code page) and answers the number its field
  // holds: the memo's first block, or the keeper's stand-in for it.
  virtual uint32_t Append(std::string_view text) = 0;
};

// Writes the kMemoWidth bytes of an M field at out: the empty value (or no sink) stores no memo
// and writes blanks; any other value is appended to memo as it stands and the number it answers
// written (PutMemoNumber). Raises what the sink raises, with the field's bytes undefined.
void PutMemo(char* out, std::string_view value, TMemoSink* memo);

// Writes number into the kMemoWidth bytes at out: its decimal digits right-aligned, blanks
// before (a 32-bit number always fits).
void PutMemoNumber(char* out, uint32_t number);

// The number the kMemoWidth bytes of an M field at field hold (as PutMemoNumber wrote it), or
// nullopt for blanks, which name no memo.
std::optional<uint32_t> MemoNumberIn(const char* field);

// One record's memo texts kept apart from the memo file while the record was encoded elsewhere,
// in the order the encoding appended them; each of the record's M fields that names a memo
// holds its text's index here (the keeper's stand-in) instead of a block number. Text i runs in
// texts from (i == 0 ? first : ends[i - 1]) to ends[i].
struct TKeptMemos {
  std::string_view texts;
  size_t first = 0;
  std::span<const size_t> ends;

  size_t Count() const { return ends.size(); }
  std::string_view Text(size_t i) const {
    const size_t begin = i == 0 ? first : ends[i - 1];
    return texts.substr(begin, ends[i] - begin);
  }
};

}  // namespace velkorin
