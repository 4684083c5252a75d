#include "dbf/MemoFile.h"

#include <cstring>

namespace velkorin {

namespace {

// Little-endian store of the header's number; to be replaced by the format family's shared one.
void StoreLE32(char* at, uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<char>(static_cast<uint8_t>(value >> (8 * i)));
}

}  // namespace

namespace dbf::memo {

uint64_t BlocksFor(size_t textSize) {
  // Split first: the sum cannot overflow even for the largest size.
  const uint64_t whole = textSize / kBlockSize;
  const uint64_t rest = textSize % kBlockSize + kEndOfTextSize;
  return whole + (rest + kBlockSize - 1) / kBlockSize;
}

uint32_t NextFreeAfter(uint32_t first, size_t textSize) {
  const uint64_t after = uint64_t{first} + BlocksFor(textSize);
  if (after > kMaxBlocks) throw Exception(kTooLarge);
  return static_cast<uint32_t>(after);
}

void PutHeader(char* block, uint32_t nextFree) {
  std::memset(block, 0, kBlockSize);
  StoreLE32(block + kHeaderNextFreeAt, nextFree);
  block[kHeaderVersionAt] = static_cast<char>(kVersion);
}

std::unique_ptr<platform::OutputFile> CreateOutput(const std::string& fileName) {
  try {
    return std::make_unique<platform::OutputFile>(fileName);
  } catch (const EInOutError&) {
    throw Exception(kUnableToCreate);
  }
}

}  // namespace dbf::memo

template class TMemoFileOn<platform::OutputFile>;

TMyMemoFile::TMyMemoFile(std::string fileName)
    : TMemoFileOn(dbf::memo::CreateOutput(fileName)), FileName(std::move(fileName)) {}

}  // namespace velkorin
