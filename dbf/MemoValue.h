// Values of M fields: the text goes to the memo file, the field holds the number of its first
// block.
#pragma once

#include <string_view>

namespace velkorin {

class TMemoFile;

namespace dbf {
inline constexpr int kMemoWidth = 10;  // a block number's digits, right-aligned, blanks before
}  // namespace dbf

// Writes the kMemoWidth bytes of an M field at out: the empty value (or no memo file) stores no
// memo and writes blanks; any other value is appended to memo as it stands and its first block
// written. Raises what TMemoFile::Append raises, with the field's bytes undefined.
void PutMemo(char* out, std::string_view value, TMemoFile* memo);

}  // namespace velkorin
