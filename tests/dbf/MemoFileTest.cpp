// The memo file: its bytes for memos at and around block boundaries, flushing, rollback, the
// size limit, and a file left consistent by a write that fails anywhere.
#include "dbf/MemoFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "dbf/DbfTestSupport.h"

namespace velkorin {
namespace {

using test::ExpectError;
using test::ReadFile;
using test::TempDir;

// The header block naming the next free block, given as its four little-endian bytes.
std::string Header(const char (&nextFree)[5]) {
  return std::string(nextFree, 4) + std::string(12, '\0') + "\x03" + std::string(495, '\0');
}

// A memo as stored: its text, the two end marks, zeros to the end of its blocks'th block.
std::string Stored(const std::string& text, size_t blocks) {
  std::string out = text + "\x1a\x1a";
  out.resize(blocks * 512, '\0');
  return out;
}

// ---- the bytes -----------------------------------------------------------------------------

TEST(MemoFileTest, BytesOfTheWholeFile) {
  const std::string b510(510, 'b'), b511(511, 'b'), b512(512, 'b');
  struct Case {
    const char* title;
    std::vector<std::string> memos;
    std::vector<uint32_t> blocks;  // what Append answers
    std::string file;
  };
  const Case cases[] = {
      {"no memo", {}, {}, Header("\x01\x00\x00\x00")},
      {"one memo", {"Hello"}, {1},
       Header("\x02\x00\x00\x00") + "Hello\x1a\x1a" + std::string(505, '\0')},
      {"several", {"a", std::string(600, 'b'), "c"}, {1, 2, 4},
       Header("\x05\x00\x00\x00") + "a\x1a\x1a" + std::string(509, '\0') + std::string(600, 'b') +
           "\x1a\x1a" + std::string(422, '\0') + "c\x1a\x1a" + std::string(509, '\0')},
      {"510 bytes fill one block", {b510, "z"}, {1, 2},
       Header("\x03\x00\x00\x00") + b510 + "\x1a\x1a" + "z\x1a\x1a" + std::string(509, '\0')},
      {"511 bytes spill into a second", {b511, "z"}, {1, 3},
       Header("\x04\x00\x00\x00") + b511 + "\x1a\x1a" + std::string(511, '\0') + "z\x1a\x1a" +
           std::string(509, '\0')},
      {"512 bytes spill into a second", {b512, "z"}, {1, 3},
       Header("\x04\x00\x00\x00") + b512 + "\x1a\x1a" + std::string(510, '\0') + "z\x1a\x1a" +
           std::string(509, '\0')},
      {"a line break", {"line 1\r\nline 2"}, {1},
       Header("\x02\x00\x00\x00") + "line 1\r\nline 2\x1a\x1a" + std::string(496, '\0')},
      {"an empty text", {""}, {1}, Header("\x02\x00\x00\x00") + "\x1a\x1a" + std::string(510, '\0')},
  };
  TempDir dir;
  for (const Case& c : cases) {
    const std::string name = dir.File("out.dbt");
    TMyMemoFile memo(name);
    std::vector<uint32_t> blocks;
    for (const std::string& text : c.memos) blocks.push_back(memo.Append(text));
    memo.Close();
    EXPECT_EQ(blocks, c.blocks) << c.title;
    EXPECT_EQ(ReadFile(name), c.file) << c.title;
  }
}

// More than the write buffer holds: many one-block memos and one memo longer than the buffer.
TEST(MemoFileTest, MemosBeyondTheWriteBuffer) {
  TempDir dir;
  const std::string name = dir.File("big.dbt");
  TMyMemoFile memo(name);
  std::string expected;
  for (int i = 0; i < 600; ++i) {
    const std::string text = "memo " + std::to_string(i);
    EXPECT_EQ(memo.Append(text), static_cast<uint32_t>(1 + i));
    expected += Stored(text, 1);
  }
  const std::string longText(300000, 'x');  // 586 blocks: 585 x 512 = 299,520 bytes and 482
  EXPECT_EQ(memo.Append(longText), 601u);
  expected += Stored(longText, 586);
  EXPECT_EQ(memo.Append("after"), 1187u);
  expected += Stored("after", 1);
  memo.Close();
  // 1188 = 0x04A4
  EXPECT_EQ(ReadFile(name), Header("\xa4\x04\x00\x00") + expected);
}

TEST(MemoFileTest, FlushHandsThePendingMemosToTheFile) {
  TempDir dir;
  const std::string name = dir.File("out.dbt");
  TMyMemoFile memo(name);
  EXPECT_EQ(ReadFile(name), Header("\x01\x00\x00\x00"));
  memo.Append("one");
  memo.Append("two");
  EXPECT_EQ(memo.Committed(), 1u);
  EXPECT_EQ(memo.NextFree(), 3u);
  EXPECT_EQ(ReadFile(name), Header("\x01\x00\x00\x00"));  // still gathered
  memo.Flush();
  EXPECT_EQ(memo.Committed(), 3u);
  EXPECT_EQ(ReadFile(name), Header("\x03\x00\x00\x00") + Stored("one", 1) + Stored("two", 1));
  memo.Append("three");
  memo.Close();
  EXPECT_EQ(ReadFile(name), Header("\x04\x00\x00\x00") + Stored("one", 1) + Stored("two", 1) +
                                Stored("three", 1));
}

TEST(MemoFileTest, RollbackForgetsTheMemosFromABlockOn) {
  TempDir dir;
  const std::string name = dir.File("out.dbt");
  TMyMemoFile memo(name);
  memo.Append("kept");                       // 1
  memo.Append(std::string(600, 'a'));        // 2, 3
  memo.Flush();
  memo.Append("pending");                    // 4
  memo.Rollback(2);                          // both in the file and pending
  EXPECT_EQ(memo.Committed(), 2u);
  EXPECT_EQ(memo.NextFree(), 2u);
  EXPECT_EQ(ReadFile(name), Header("\x02\x00\x00\x00") + Stored("kept", 1));
  EXPECT_EQ(memo.Append("second"), 2u);      // 2
  EXPECT_EQ(memo.Append("gone"), 3u);        // 3
  memo.Rollback(3);                          // pending only
  EXPECT_EQ(memo.Committed(), 2u);
  EXPECT_EQ(memo.Append("third"), 3u);
  memo.Close();
  EXPECT_EQ(ReadFile(name), Header("\x04\x00\x00\x00") + Stored("kept", 1) + Stored("second", 1) +
                                Stored("third", 1));
}

TEST(MemoFileTest, CloseOnceThenNothingMore) {
  TempDir dir;
  TMyMemoFile memo(dir.File("out.dbt"));
  memo.Append("x");
  memo.Close();
  memo.Close();  // released already: nothing more to do
  ExpectError([&] { memo.Append("y"); }, "EWriteError", "Stream write error");
}

TEST(MemoFileTest, UnableToCreate) {
  TempDir dir;
  ExpectError([&] { TMyMemoFile memo(dir.File("missing/out.dbt")); }, "Exception",
              "Unable to create DBT file");
}

// Block numbers are 32 bits: the last block a file may have is 2^32 - 2, so the next free
// block is at most 2^32 - 1.
TEST(MemoFileTest, SizeLimit) {
  struct Case {
    uint32_t first;
    uint64_t size;
    uint32_t after;  // 0: too large
  };
  const Case cases[] = {
      {1, 0, 2},
      {1, 510, 2},
      {1, 511, 3},
      {1, 1022, 3},
      {1, 1023, 4},
      {4294967294u, 510, 4294967295u},
      {4294967294u, 511, 0},
      {4294967293u, 1022, 4294967295u},
      {4294967295u, 0, 0},
      {1, 2199023254526u, 4294967295u},  // (2^32 - 2) x 512 - 2 bytes from block 1
      {1, 2199023254527u, 0},
      {1, SIZE_MAX, 0},
  };
  for (const Case& c : cases) {
    if (c.size != static_cast<size_t>(c.size)) continue;  // a 32-bit host
    if (c.after == 0) {
      ExpectError([&] { dbf::memo::NextFreeAfter(c.first, static_cast<size_t>(c.size)); }, "Exception",
                  "Memo file too large");
    } else {
      EXPECT_EQ(dbf::memo::NextFreeAfter(c.first, static_cast<size_t>(c.size)), c.after)
          << c.first << " " << c.size;
    }
  }
}

// ---- failures ------------------------------------------------------------------------------

// What a file held, kept by the test after the writer let go of it.
struct Disk {
  std::string bytes;
  int64_t limit = INT64_MAX;  // the disk takes no byte at this offset or later
  int failingWrite = -1;      // this write call (from 0) fails with nothing written
  int writes = 0;
  bool closed = false;
};

// An output file in memory that fails as disks do: full at a limit (the bytes before it
// written), or one write refused.
class FaultyFile final : public OutputFile {
 public:
  explicit FaultyFile(Disk& disk) : disk_(disk) {}
  void Write(const void* data, size_t size) override {
    if (disk_.writes++ == disk_.failingWrite) throw EWriteError();
    const int64_t room = std::max<int64_t>(0, disk_.limit - position_);
    const size_t taken = static_cast<size_t>(std::min<int64_t>(room, static_cast<int64_t>(size)));
    const size_t at = static_cast<size_t>(position_);
    if (disk_.bytes.size() < at + taken) disk_.bytes.resize(at + taken, '\0');
    disk_.bytes.replace(at, taken, static_cast<const char*>(data), taken);
    position_ += static_cast<int64_t>(taken);
    if (taken < size) throw EWriteError(true);
  }
  int64_t Position() const override { return position_; }
  size_t Read(void* data, size_t size) override {
    const size_t at = std::min(static_cast<size_t>(position_), disk_.bytes.size());
    const size_t taken = std::min(size, disk_.bytes.size() - at);
    disk_.bytes.copy(static_cast<char*>(data), taken, at);
    position_ += static_cast<int64_t>(taken);
    return taken;
  }
  int64_t Size() const override { return static_cast<int64_t>(disk_.bytes.size()); }
  void Seek(int64_t position) override { position_ = position; }
  void Truncate(int64_t position) override {
    disk_.bytes.resize(static_cast<size_t>(position), '\0');
    position_ = position;
  }
  void Close() override { disk_.closed = true; }
  void Discard() override { Close(); }

 private:
  Disk& disk_;
  int64_t position_ = 0;
};

// The steps of one run: memos with a flush among them, as the record loop's periodic flush
// does; the long memo goes past the write buffer.
struct Steps {
  std::vector<std::string> memos;
  int flushAfter;  // Flush() after this many memos
};

struct Outcome {
  bool created = false;
  bool failed = false;
  uint32_t committed = 0;
};

Outcome Write(Disk& disk, const Steps& run) {
  Outcome outcome;
  std::unique_ptr<TMemoFile> memo;
  try {
    memo = std::make_unique<TMemoFile>(std::make_unique<FaultyFile>(disk));
  } catch (const EWriteError&) {
    outcome.failed = true;
    return outcome;
  }
  outcome.created = true;
  try {
    for (size_t i = 0; i < run.memos.size(); ++i) {
      memo->Append(run.memos[i]);
      if (static_cast<int>(i) + 1 == run.flushAfter) memo->Flush();
    }
  } catch (const EWriteError&) {
    outcome.failed = true;  // the run stops here; the release follows
  }
  try {
    memo->Close();
  } catch (const EWriteError&) {
    outcome.failed = true;
  }
  outcome.committed = memo->Committed();
  return outcome;
}

uint32_t NextFreeInHeader(const std::string& file) {
  uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<uint8_t>(file[static_cast<size_t>(i)]);
  return value;
}

// The file the failure left is the whole run's file cut at a memo boundary, named in its
// header. ends: the boundaries (the block after each memo).
void ExpectConsistent(const Disk& disk, const Outcome& outcome, const std::string& whole,
                      const std::vector<uint32_t>& ends, const std::string& title) {
  SCOPED_TRACE(title);
  if (!outcome.created) {
    EXPECT_EQ(disk.bytes, "");  // not even the header fitted
    return;
  }
  EXPECT_TRUE(disk.closed);
  ASSERT_GE(disk.bytes.size(), 512u);
  const uint32_t next = NextFreeInHeader(disk.bytes);
  EXPECT_EQ(next, outcome.committed);
  EXPECT_EQ(disk.bytes.size(), size_t{next} * 512);
  EXPECT_TRUE(next == 1 || std::find(ends.begin(), ends.end(), next) != ends.end()) << next;
  EXPECT_EQ(disk.bytes.substr(4), whole.substr(4, disk.bytes.size() - 4));
}

class MemoFailures : public ::testing::Test {
 protected:
  // The whole run's file and the memos' boundaries, from a run that nothing disturbs.
  void Prepare(const Steps& run) {
    run_ = run;
    Disk clean;
    const Outcome outcome = Write(clean, run);
    ASSERT_FALSE(outcome.failed);
    whole_ = clean.bytes;
    writes_ = clean.writes;
    uint32_t end = 1;
    for (const std::string& text : run.memos) {
      end += static_cast<uint32_t>((text.size() + 2 + 511) / 512);
      ends_.push_back(end);
    }
    ASSERT_EQ(whole_.size(), size_t{end} * 512);
  }
  Steps run_;
  std::string whole_;
  int writes_ = 0;
  std::vector<uint32_t> ends_;
};

TEST_F(MemoFailures, DiskFullAtEveryByte) {
  Prepare({{"first", std::string(700, 'b'), std::string(510, 'c'), std::string(511, 'd'), "e"}, 2});
  for (int64_t limit = 0; limit <= static_cast<int64_t>(whole_.size()); ++limit) {
    Disk disk;
    disk.limit = limit;
    const Outcome outcome = Write(disk, run_);
    const std::string title = "limit " + std::to_string(limit);
    EXPECT_EQ(outcome.failed, limit < static_cast<int64_t>(whole_.size())) << title;
    ExpectConsistent(disk, outcome, whole_, ends_, title);
    // Every memo that fitted whole is kept.
    if (outcome.created) {
      uint32_t fitted = 1;
      for (uint32_t end : ends_)
        if (int64_t{end} * 512 <= limit) fitted = end;
      EXPECT_EQ(outcome.committed, fitted) << title;
    }
  }
}

TEST_F(MemoFailures, DiskFullAroundALongMemo) {
  Prepare({{"first", std::string(300000, 'l'), "after"}, 1});
  for (int64_t limit = 0; limit <= static_cast<int64_t>(whole_.size()); limit += 509) {
    Disk disk;
    disk.limit = limit;
    const Outcome outcome = Write(disk, run_);
    const std::string title = "limit " + std::to_string(limit);
    ExpectConsistent(disk, outcome, whole_, ends_, title);
  }
}

TEST_F(MemoFailures, EveryWriteCallRefused) {
  Prepare({{"first", std::string(700, 'b'), std::string(300000, 'l'), "e"}, 2});
  for (int call = 0; call <= writes_; ++call) {
    Disk disk;
    disk.failingWrite = call;
    const Outcome outcome = Write(disk, run_);
    const std::string title = "write call " + std::to_string(call);
    EXPECT_EQ(outcome.failed, call < writes_) << title;
    ExpectConsistent(disk, outcome, whole_, ends_, title);
  }
}

}  // namespace
}  // namespace velkorin
