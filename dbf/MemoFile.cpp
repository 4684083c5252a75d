#include "dbf/MemoFile.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <exception>
#include <utility>

#include "dbf/DbfFormat.h"
#include "io/FirstFailure.h"

namespace velkorin {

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
  StoreLE32(reinterpret_cast<uint8_t*>(block) + kHeaderNextFreeAt, nextFree);
  block[kHeaderVersionAt] = static_cast<char>(kVersion);
}

std::unique_ptr<OutputFile> CreateOutput(const std::string& fileName, const OutputOpener& open) {
  std::unique_ptr<OutputFile> file;
  try {
    file = open(fileName);
  } catch (const EInOutError&) {
    throw Exception(kUnableToCreate);
  }
  if (!file) throw Exception(kUnableToCreate);
  return file;
}

std::optional<TFoundMemos> ReadFound(OutputFile& file) {
  TFoundMemos found;
  found.size = file.Size();
  uint8_t number[4];
  file.Seek(kHeaderNextFreeAt);
  if (found.size < static_cast<int64_t>(kBlockSize) ||
      file.Read(number, sizeof number) != sizeof number)
    return std::nullopt;
  found.nextFree = LoadLE32(number);
  const int64_t blocks =
      (found.size + static_cast<int64_t>(kBlockSize) - 1) / static_cast<int64_t>(kBlockSize);
  if (found.nextFree < kFirstMemoBlock || found.nextFree > blocks) return std::nullopt;
  const int64_t tailAt = int64_t{found.nextFree} * static_cast<int64_t>(kBlockSize);
  if (found.size > tailAt) {
    found.tail.resize(static_cast<size_t>(found.size - tailAt));
    file.Seek(tailAt);
    if (file.Read(found.tail.data(), found.tail.size()) != found.tail.size()) return std::nullopt;
  }
  return found;
}

}  // namespace dbf::memo

TMemoFile::TMemoFile(std::unique_ptr<OutputFile> file, dbf::memo::TFoundMemos found)
    : file_(std::move(file)),
      buffer_(std::make_unique<char[]>(dbf::memo::kWriteBufferSize)),
      pendingEnds_(std::make_unique<uint32_t[]>(dbf::memo::kMaxPendingMemos)),
      committed_(found.nextFree),
      next_(found.nextFree),
      found_(std::move(found)) {
  assert(file_);
}

TMemoFile::TMemoFile(std::unique_ptr<OutputFile> file)
    : file_(std::move(file)),
      buffer_(std::make_unique<char[]>(dbf::memo::kWriteBufferSize)),
      pendingEnds_(std::make_unique<uint32_t[]>(dbf::memo::kMaxPendingMemos)) {
  assert(file_);
  char header[dbf::memo::kBlockSize];
  dbf::memo::PutHeader(header, dbf::memo::kFirstMemoBlock);
  try {
    file_->Write(header, sizeof header);
  } catch (const EWriteError&) {
    try {
      file_->Truncate(0);
    } catch (const EWriteError&) {
      // The header's failure is the one to report.
    }
    throw;
  }
}

TMemoFile::~TMemoFile() {
  try {
    Close();
  } catch (...) {
    // A destructor cannot report; Close() is there for callers that want to see the failure.
  }
}

OutputFile& TMemoFile::Open() const {
  if (!file_) throw EWriteError();  // written after the release
  return *file_;
}

uint32_t TMemoFile::Append(std::string_view text) {
  using namespace dbf::memo;
  Open();
  const uint32_t first = next_;
  const uint32_t after = NextFreeAfter(first, text.size());
  const size_t size = static_cast<size_t>(after - first) * kBlockSize;
  if (kWriteBufferSize - pendingBytes_ < size) FlushMemos();
  if (size > kWriteBufferSize) {
    // Too long to gather: straight to the file (nothing is pending now), text then end mark
    // and fill.
    char tail[kEndOfTextSize + kBlockSize] = {};
    std::memset(tail, kEndOfText, kEndOfTextSize);
    WriteAtEnd(text, std::string_view(tail, size - text.size()));
    committed_ = next_ = after;
    return first;
  }
  char* out = buffer_.get() + pendingBytes_;
  std::memcpy(out, text.data(), text.size());
  std::memset(out + text.size(), kEndOfText, kEndOfTextSize);
  std::memset(out + text.size() + kEndOfTextSize, 0, size - text.size() - kEndOfTextSize);
  pendingBytes_ += size;
  pendingEnds_[pendingMemos_++] = after;
  next_ = after;
  return first;
}

void TMemoFile::WriteAtEnd(std::string_view bytes, std::string_view more) {
  OutputFile& file = Open();
  touched_ = true;
  finished_ = false;
  try {
    const int64_t end = static_cast<int64_t>(committed_) * dbf::memo::kBlockSize;
    if (file.Position() != end) file.Seek(end);
    file.Write(bytes.data(), bytes.size());
    file.Write(more.data(), more.size());
  } catch (const EWriteError&) {
    const int64_t reached =
        file.Position() - static_cast<int64_t>(committed_) * dbf::memo::kBlockSize;
    uint32_t whole = committed_;
    for (size_t i = 0; i < pendingMemos_; ++i) {
      const int64_t memoEnd =
          static_cast<int64_t>(pendingEnds_[i] - committed_) * dbf::memo::kBlockSize;
      if (memoEnd > reached) break;
      whole = pendingEnds_[i];
    }
    committed_ = next_ = whole;
    ForgetPending();
    if (found_) {
      untidy_ = true;  // all or nothing: the file goes back whole (PutBack)
    } else {
      CutBack();
    }
    throw;
  }
}

void TMemoFile::FlushMemos() {
  if (pendingBytes_ == 0) return;
  WriteAtEnd(std::string_view(buffer_.get(), pendingBytes_));
  committed_ = next_;
  ForgetPending();
}

void TMemoFile::ForgetPending() {
  pendingBytes_ = 0;
  pendingMemos_ = 0;
}

void TMemoFile::Flush() {
  FlushMemos();
  if (found_) {
    if (untidy_) throw EWriteError();
    return;  // the header changes only when the run succeeded (Finish)
  }
  if (untidy_) {
    CutBack();
    if (untidy_) throw EWriteError();
  } else {
    WriteHeader();
  }
}

void TMemoFile::WriteHeader() {
  OutputFile& file = Open();
  char header[dbf::memo::kBlockSize];
  dbf::memo::PutHeader(header, committed_);
  try {
    file.Seek(0);
    file.Write(header, sizeof header);
    file.Seek(static_cast<int64_t>(committed_) * dbf::memo::kBlockSize);
  } catch (const EWriteError&) {
    untidy_ = true;
    throw;
  }
}

void TMemoFile::CutBack() {
  untidy_ = true;
  try {
    Open().Truncate(static_cast<int64_t>(committed_) * dbf::memo::kBlockSize);
    WriteHeader();
    untidy_ = false;
  } catch (const EWriteError&) {
    // Close() tries again.
  }
}

void TMemoFile::Rollback(uint32_t block) {
  assert(block >= dbf::memo::kFirstMemoBlock && block <= next_);
  Open();
  if (block >= committed_) {
    // Only pending memos go: the buffer begins at block committed_.
    pendingBytes_ = static_cast<size_t>(block - committed_) * dbf::memo::kBlockSize;
    while (pendingMemos_ > 0 && pendingEnds_[pendingMemos_ - 1] > block) --pendingMemos_;
    next_ = block;
    return;
  }
  ForgetPending();
  committed_ = next_ = block;
  untidy_ = true;
  if (found_) {
    assert(block >= found_->nextFree);
    return;  // the memos after block are put back with the rest (PutBack)
  }
  Open().Truncate(static_cast<int64_t>(committed_) * dbf::memo::kBlockSize);
  WriteHeader();
  untidy_ = false;
}

void TMemoFile::Finish() {
  assert(found_);
  FlushMemos();
  if (untidy_) throw EWriteError();
  if (committed_ == found_->nextFree) {
    finished_ = true;  // no memo added: the file stays as it was found
    return;
  }
  OutputFile& file = Open();
  touched_ = true;
  // Bytes the found file held past the new memos are none of the table's.
  const int64_t end = static_cast<int64_t>(committed_) * dbf::memo::kBlockSize;
  if (file.Size() > end) file.Truncate(end);
  uint8_t number[4];
  StoreLE32(number, committed_);
  file.Seek(dbf::memo::kHeaderNextFreeAt);
  file.Write(number, sizeof number);
  finished_ = true;
}

bool TMemoFile::PutBack() {
  assert(found_);
  ForgetPending();
  finished_ = false;
  if (!touched_) return true;
  if (!file_) return false;
  const dbf::memo::TFoundMemos& found = *found_;
  const int64_t tailAt = int64_t{found.nextFree} * static_cast<int64_t>(dbf::memo::kBlockSize);
  for (int tries = 0; tries < dbf::memo::kPutBackTries; ++tries) {
    try {
      // Shrunk first, so that a full disk has room for the tail again.
      file_->Truncate(std::min(found.size, tailAt));
      file_->Write(found.tail.data(), found.tail.size());
      uint8_t number[4];
      StoreLE32(number, found.nextFree);
      file_->Seek(dbf::memo::kHeaderNextFreeAt);
      file_->Write(number, sizeof number);
      committed_ = next_ = found.nextFree;
      untidy_ = false;
      touched_ = false;
      return true;
    } catch (const EWriteError&) {
      // Tried again: a passing failure goes at a later try.
    }
  }
  return false;
}

void TMemoFile::Close() {
  if (!file_) return;
  if (found_) {
    // A file found is closed as it was found unless the run finished it.
    if (!finished_) PutBack();
    const std::unique_ptr<OutputFile> file = std::move(file_);
    file->Close();
    return;
  }
  TFirstFailure steps;
  // A header that failed once is written again: the memos before it must be named.
  if (!steps.Attempt([this] { Flush(); })) steps.Attempt([this] { Flush(); });
  steps.Attempt([this] { file_->Close(); });
  file_.reset();
  steps.Rethrow();
}

void TMemoFile::Discard() {
  if (!file_) return;
  ForgetPending();
  const std::unique_ptr<OutputFile> file = std::move(file_);
  file->Discard();
}

TMyMemoFile::TMyMemoFile(std::string fileName, const OutputOpener& open)
    : TMemoFile(dbf::memo::CreateOutput(fileName, open)), FileName(std::move(fileName)) {}

TMyMemoFile::TMyMemoFile(std::string fileName, std::unique_ptr<OutputFile> file,
                         dbf::memo::TFoundMemos found)
    : TMemoFile(std::move(file), std::move(found)), FileName(std::move(fileName)) {}

}  // namespace velkorin
