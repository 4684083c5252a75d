// The memo file beside a table (dBASE III layout, .dbt): texts too long for a character field,
// each in whole 512-byte blocks that the table's records name by number.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "dbf/MemoValue.h"
#include "io/Errors.h"
#include "io/OutputFile.h"
#include "platform/Platform.h"

namespace velkorin {

namespace dbf::memo {
inline constexpr size_t kBlockSize = 512;
// Block 0 is the header; zeros except for these.
inline constexpr size_t kHeaderNextFreeAt = 0;  // 32 bits, little-endian
inline constexpr size_t kHeaderVersionAt = 16;
inline constexpr uint8_t kVersion = 0x03;
inline constexpr uint32_t kFirstMemoBlock = 1;
// A memo's text is closed by this byte twice, then zeros fill its last block.
inline constexpr uint8_t kEndOfText = 0x1A;
inline constexpr size_t kEndOfTextSize = 2;
// Block numbers are 32 bits: a file of at most 2^32 - 1 blocks, so the next free block always
// has a number.
inline constexpr uint32_t kMaxBlocks = UINT32_MAX;
// Memos are gathered here and reach the file in large writes; a longer memo goes straight there.
inline constexpr size_t kWriteBufferSize = 256 * 1024;
static_assert(kWriteBufferSize % kBlockSize == 0, "the buffer holds whole blocks");
// A memo takes a block at least: the most that the buffer gathers.
inline constexpr size_t kMaxPendingMemos = kWriteBufferSize / kBlockSize;

// A passing failure (an interrupted device, a busy network file system) often goes at the next
// try: putting a found file back is tried this many times.
inline constexpr int kPutBackTries = 3;

inline constexpr char kUnableToCreate[] = "Unable to create DBT file";
inline constexpr char kTooLarge[] = "Memo file too large";

// The blocks a memo of textSize bytes takes: its text and end mark, rounded up to whole blocks.
uint64_t BlocksFor(size_t textSize);
// The next free block after a memo of textSize bytes that begins at block first. Raises
// Exception kTooLarge when the file would pass kMaxBlocks blocks.
uint32_t NextFreeAfter(uint32_t first, size_t textSize);
// Fills block (kBlockSize bytes) with the header naming nextFree.
void PutHeader(char* block, uint32_t nextFree);
// Creates or truncates the file through open; raises Exception kUnableToCreate when it cannot.
std::unique_ptr<OutputFile> CreateOutput(const std::string& fileName, const OutputOpener& open);

// A memo file found beside a table, as far as extending it needs.
struct TFoundMemos {
  uint32_t nextFree = kFirstMemoBlock;  // block 0's number: where new memos begin
  int64_t size = 0;                     // the file's length
  // The bytes from block nextFree on, when the file reaches past its start (no memo of the
  // table's): new memos go over them, so a failed run puts them back.
  std::string tail;
};
// Reads block 0's next free block of the memo file in file and the bytes after that block's
// start; never a memo. Answers nullopt for what is no memo file: shorter than its header, or
// a next free block before block 1 or past the file's blocks (its length rounded up to whole
// blocks). Raises EInOutError or EWriteError when the file cannot be read.
std::optional<TFoundMemos> ReadFound(OutputFile& file);
}  // namespace dbf::memo

// The memo file written through an output file: the host's in a run, one that fails on request
// in the tests.
//
// The file on disk stays a valid memo file at every failure: a failed write cuts it back to the
// memos whole in it and rewrites the header to name the block after them (Committed()). A file
// found beside a table being extended is put back as it was found instead (PutBack()).
class TMemoFile : public TMemoSink {
 public:
  // Takes an open, empty file and writes the header (next free block 1). A failure to write it
  // leaves the file empty and raises EWriteError. Precondition: file is not null.
  explicit TMemoFile(std::unique_ptr<OutputFile> file);
  // Takes the open memo file that found describes (ReadFound) and appends memos from its next
  // free block on, writing nothing yet. All or nothing: nothing before that block is read or
  // written; the header's next free number is rewritten only by Finish(); a failed write leaves
  // the file for PutBack(), never cut back on its own. Precondition: file is not null.
  TMemoFile(std::unique_ptr<OutputFile> file, dbf::memo::TFoundMemos found);
  // Releases as Close() does, swallowing a failure (Close() first to see it).
  ~TMemoFile() override;
  TMemoFile(const TMemoFile&) = delete;
  TMemoFile& operator=(const TMemoFile&) = delete;

  // Adds one memo of text's bytes (already in the file's code page) and answers its first block.
  // Memos are gathered and reach the file when the buffer fills, at Flush() and at Close().
  // Raises Exception kTooLarge, with nothing added, past kMaxBlocks blocks; EWriteError when
  // handing earlier memos (or this long one) to the file failed: the file then holds the
  // memos that reached it whole, up to Committed(), and nothing more is pending. After
  // Close(), raises EWriteError.
  uint32_t Append(std::string_view text) override;
  // Hands the pending memos to the file and rewrites the header to name Committed() (in a file
  // found, the header waits for Finish()). A failed write leaves the file as Append's does and
  // raises EWriteError.
  void Flush();
  // Every memo before this block is whole in the file (its header names the block after a
  // Flush(), a failure or the release).
  uint32_t Committed() const { return committed_; }
  // The block the next Append answers (the file's next free block once all is flushed).
  uint32_t NextFree() const { return next_; }
  // Forgets the memos from block on (pending or in the file), for when the record that refers
  // to them could not be written: the file is cut to block blocks and the header names block.
  // Precondition: kFirstMemoBlock <= block <= NextFree(), block a memo's first block.
  // A failure to cut raises EWriteError; Close() tries again. In a file found, nothing is cut:
  // the memos are forgotten and the file waits for PutBack(); block is not before the found
  // next free block.
  void Rollback(uint32_t block);
  // The release: pending memos, the final header (the next free block after the last whole
  // memo), the file closed; done also after a failed write. Raises the first failure; the file
  // is closed either way. Does nothing the second time.
  void Close();
  // Closes the file and removes it, for a file beside a table that was removed; pending memos
  // are dropped. Raises as OutputFile::Discard does. Does nothing after the release.
  void Discard();

  // For a file found (the second constructor): the pending memos handed to the file, the file
  // cut behind the last new memo and the header's next free number rewritten; nothing at all
  // when no memo was added. Raises EWriteError (PutBack() then mends). Before the release.
  void Finish();
  // For a file found: puts it back as it was found (length, the bytes from its next free block
  // on, the header's number), tried a few times; pending memos are dropped. Answers false when
  // it could not be done. Close() does it too unless Finish() succeeded since the last change.
  bool PutBack();

 private:
  OutputFile& Open() const;
  // Writes the bytes at the end of the whole memos (block Committed()); on a failure keeps the
  // pending memos that reached the file whole, forgets the others, cuts the file behind the
  // last whole one and raises.
  void WriteAtEnd(std::string_view bytes, std::string_view more = {});
  // Hands the pending memos to the file, the header left as it is (Flush() rewrites it).
  void FlushMemos();
  // Puts the file back to Committed() blocks and the header naming it; a failure is swallowed
  // (the one that made the cut is reported) and left for Close().
  void CutBack();
  // Rewrites block 0 to name Committed(); leaves the position behind the whole memos.
  void WriteHeader();
  // Drops what is pending.
  void ForgetPending();

  std::unique_ptr<OutputFile> file_;
  std::unique_ptr<char[]> buffer_;  // kWriteBufferSize bytes: the pending memos' blocks
  size_t pendingBytes_ = 0;         // whole blocks, from block committed_ on
  // Where each pending memo ends (the block after it), in order: a failed write keeps those
  // that reached the file whole.
  std::unique_ptr<uint32_t[]> pendingEnds_;  // kMaxPendingMemos entries
  size_t pendingMemos_ = 0;
  uint32_t committed_ = dbf::memo::kFirstMemoBlock;
  uint32_t next_ = dbf::memo::kFirstMemoBlock;
  bool untidy_ = false;  // the file may hold bytes past committed_ or a stale header
  // A file found: what it held, to be put back unless the run succeeds.
  std::optional<dbf::memo::TFoundMemos> found_;
  bool touched_ = false;   // a byte of the found file may have changed
  bool finished_ = false;  // Finish() succeeded and nothing changed since
};

// The memo file of the given name on the host's file system.
class TMyMemoFile : public TMemoFile {
 public:
  // Creates or truncates the file through open and writes its header; raises "Unable to create
  // DBT file" when it cannot be created, EWriteError when the header cannot be written.
  explicit TMyMemoFile(std::string fileName, const OutputOpener& open = platform::OpenOutputFile);
  // Extends the memo file of that name, already open as file, that found describes.
  TMyMemoFile(std::string fileName, std::unique_ptr<OutputFile> file, dbf::memo::TFoundMemos found);

  std::string FileName;
};

}  // namespace velkorin
