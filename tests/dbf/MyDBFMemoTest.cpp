// The writer with M fields: the bytes of the table and of its memo file, the memo file's name,
// and failures at every write of either file leaving the two consistent.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dbf/DbfTestSupport.h"
#include "dbf/FaultyOutput.h"
#include "dbf/MyDBFLite.h"

namespace velkorin {
namespace {

using test::Bytes;
using test::FakeDisk;
using test::FaultPlan;
using test::FaultyOpener;
using test::Today20110305;
using test::Values;

// The table and the memo file, each on a disk of its own with its own faults.
struct TwoDisks {
  std::shared_ptr<FakeDisk> dbf = std::make_shared<FakeDisk>();
  std::shared_ptr<FakeDisk> dbt = std::make_shared<FakeDisk>();
  std::vector<std::string> opened;

  OutputOpener Opener(FaultPlan dbfPlan = {}, FaultPlan dbtPlan = {}) {
    OutputOpener table = FaultyOpener(dbf, dbfPlan);
    OutputOpener memo = FaultyOpener(dbt, dbtPlan);
    return [this, table, memo](const std::string& name) {
      opened.push_back(name);
      const bool isMemo = name.size() >= 4 && (name.ends_with(".dbt") || name.ends_with(".DBT"));
      return isMemo ? memo(name) : table(name);
    };
  }
};

// A memo block: the text, two 0x1A, zeros to the block's end (blocks: how many it takes).
std::string Memo(const std::string& text, size_t blocks = 1) {
  std::string out = text + "\x1a\x1a";
  out.resize(blocks * 512, '\0');
  return out;
}

// The memo file's header naming next (below 256).
std::string MemoHeader(uint8_t next) {
  std::string out(512, '\0');
  out[0] = static_cast<char>(next);
  out[16] = '\x03';
  return out;
}

// A table of one C field (A, 2 bytes) and two M fields (M1, M2) with the records given.
std::string TableOfTwoMemos(uint8_t count, const std::string& records) {
  return Bytes({0x83, 111, 3, 5, count, 0, 0, 0, 129, 0, 23, 0, 0, 0, 0, 0,
                0,    0,   0, 0, 0,     0, 0, 0, 0,   0, 0,  0, 0, 0, 0, 0}) +
         Bytes({'A', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 'C', 1, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0,
                0,   0, 0, 0, 0, 0, 0, 0}) +
         Bytes({'M', '1', 0, 0, 0, 0, 0, 0, 0, 0, 0, 'M', 3, 0, 0, 0, 10, 0, 0, 0, 0, 0, 0, 0,
                0,   0,   0, 0, 0, 0, 0, 0}) +
         Bytes({'M', '2', 0, 0, 0, 0, 0, 0, 0, 0, 0, 'M', 13, 0, 0, 0, 10, 0, 0, 0, 0, 0, 0, 0,
                0,   0,   0, 0, 0, 0, 0, 0}) +
         "\x0d" + records + "\x1a";
}

struct Written {
  std::string dbf;
  std::string dbt;
};

Written Write(const std::vector<TTaggedList>& records, TEmptyFill fill = TEmptyFill::Zeros) {
  TwoDisks disks;
  TMyDBF writer("out.dbf", Today20110305, disks.Opener());
  writer.EmptyFill = fill;
  writer.Fields.Add("A", 'C', 2);
  writer.Fields.Add("M1", 'M', 0);
  writer.Fields.Add("M2", 'M', 0);
  writer.WriteStructure();
  for (const TTaggedList& record : records) writer.AppendRecord(record, false);
  writer.Close();
  return {disks.dbf->bytes, disks.dbt->bytes};
}

TEST(MyDBFMemo, OneMemoSeveralInARecordAndAcrossRecords) {
  const Written w = Write({Values({{"x", 0}, {"Hello", 1}}),
                           Values({{"y", 0}, {"one", 1}, {"two", 2}}),
                           Values({{"three", 2}})});
  EXPECT_EQ(TableOfTwoMemos(3, std::string(" x\0         1          ", 23) +
                                   std::string(" y\0         2         3", 23) +
                                   std::string(" \0\0", 3) + "                   4"),
            w.dbf);
  EXPECT_EQ(MemoHeader(5) + Memo("Hello") + Memo("one") + Memo("two") + Memo("three"), w.dbt);
}

TEST(MyDBFMemo, BlockBoundaries) {
  // 510 bytes and the end mark fill one block; 511 and 512 take two.
  for (const size_t size : {size_t{510}, size_t{511}, size_t{512}}) {
    SCOPED_TRACE(size);
    const std::string text(size, 'a');
    const Written w = Write({Values({{text, 1}, {"b", 2}})});
    const uint8_t second = size == 510 ? 2 : 3;
    std::string record(" \0\0         1         ?", 23);
    record.back() = static_cast<char>('0' + second);
    EXPECT_EQ(TableOfTwoMemos(1, record), w.dbf);
    EXPECT_EQ(MemoHeader(static_cast<uint8_t>(second + 1)) + Memo(text, size == 510 ? 1 : 2) +
                  Memo("b"),
              w.dbt);
  }
}

TEST(MyDBFMemo, EmptyValueStoresNoMemoAndIsBlanksWithEitherFill) {
  for (const TEmptyFill fill : {TEmptyFill::Zeros, TEmptyFill::Blanks}) {
    const Written w = Write({Values({{"", 1}, {"a\r\nb", 2}})}, fill);
    const std::string a = fill == TEmptyFill::Zeros ? std::string(2, '\0') : "  ";
    // The line break is kept as it came, CR LF.
    EXPECT_EQ(TableOfTwoMemos(1, " " + a + "                   1"), w.dbf);
    EXPECT_EQ(MemoHeader(2) + Memo("a\r\nb"), w.dbt);
  }
}

TEST(MyDBFMemo, NoMemoFieldNoMemoFileAndVersion3) {
  TwoDisks disks;
  TMyDBF writer("out.dbf", Today20110305, disks.Opener());
  writer.Fields.Add("A", 'C', 2);
  writer.WriteStructure();
  writer.Close();
  EXPECT_EQ(std::vector<std::string>{"out.dbf"}, disks.opened);
  EXPECT_EQ('\x03', disks.dbf->bytes[0]);
}

TEST(MyDBFMemo, MemoFileNameInTheExtensionsLetterCase) {
  const struct {
    const char* table;
    const char* memo;
  } cases[] = {{"out.dbf", "out.dbt"}, {"OUT.DBF", "OUT.DBT"}, {"out", "out.dbt"}};
  for (const auto& c : cases) {
    TwoDisks disks;
    TMyDBF writer(c.table, Today20110305, disks.Opener());
    writer.Fields.Add("M", 'M', 0);
    writer.WriteStructure();
    writer.Close();
    EXPECT_EQ((std::vector<std::string>{c.table, c.memo}), disks.opened);
  }
}

TEST(MyDBFMemo, MemoFileThatCannotBeCreated) {
  TMyDBF writer("out.dbf", Today20110305, [](const std::string& name) -> std::unique_ptr<OutputFile> {
    if (name.ends_with(".dbt")) throw EInOutError(2);
    return std::make_unique<test::FaultyOutput>(std::make_shared<FakeDisk>(), FaultPlan{});
  });
  writer.Fields.Add("M", 'M', 0);
  test::ExpectError([&] { writer.WriteStructure(); }, "Exception", "Unable to create DBT file");
}

// ---- failures ----

uint32_t Le32(const std::string& bytes, size_t at) {
  uint32_t value = 0;
  for (size_t i = 4; i-- > 0;) value = value << 8 | static_cast<uint8_t>(bytes[at + i]);
  return value;
}

// The texts of the run below: record i's memo.
std::string TextOf(int i) {
  static const size_t kSizes[] = {100, 90000, 510, 300000, 120000, 1, 70000, 511};
  return std::string(kSizes[static_cast<size_t>(i) % std::size(kSizes)], static_cast<char>('a' + i));
}
constexpr int kRecords = 12;

// Keeps a record's memo texts apart from the memo file, as a worker encoding records does: the
// stand-in is the text's index.
struct Keeper final : TMemoSink {
  uint32_t Append(std::string_view text) override {
    texts += text;
    ends.push_back(texts.size());
    return static_cast<uint32_t>(ends.size() - 1);
  }
  TKeptMemos Kept() const { return {texts, 0, ends}; }
  std::string texts;
  std::vector<size_t> ends;
};

// Appends values as one record: by the writer's own encoding, or (elsewhere) by a copy of its
// encoder with the memos kept aside, then as an encoded record.
void Append(TMyDBF& writer, const TTaggedList& values, bool flush, bool elsewhere) {
  if (!elsewhere) {
    writer.AppendRecord(values, flush);
    return;
  }
  TRecordEncoder encoder = writer.Encoder();
  std::string record(static_cast<size_t>(encoder.RecordSize()), '\0');
  Keeper keeper;
  std::vector<TValueNote> notes, unwarned;
  encoder.Encode(record.data(), values.Entries(), &keeper, notes, unwarned);
  writer.AppendEncodedRecord(record, keeper.Kept());
  if (flush) writer.WriteHeader(true);
}

TEST(MyDBFMemo, RecordsEncodedElsewhereWithTheirMemosKeptAside) {
  // The memos reach the file in the order the encoding kept them, a field given two values
  // naming the later one's (both in the file), empty values none; as AppendRecord stores them.
  const std::vector<TTaggedList> records = {
      Values({{"x", 0}, {"Hello", 1}}), Values({{"first", 2}, {"y", 0}, {"one", 1}, {"two", 2}}),
      Values({{"gone", 1}, {"", 1}, {std::string(600, 'L'), 2}}), Values({{"z", 0}})};
  for (const bool elsewhere : {false, true}) {
    SCOPED_TRACE(elsewhere ? "encoded elsewhere" : "encoded by the writer");
    TwoDisks disks;
    TMyDBF writer("out.dbf", Today20110305, disks.Opener());
    writer.Fields.Add("A", 'C', 2);
    writer.Fields.Add("M1", 'M', 0);
    writer.Fields.Add("M2", 'M', 0);
    writer.WriteStructure();
    for (const TTaggedList& record : records) Append(writer, record, false, elsewhere);
    writer.Close();
    EXPECT_EQ(TableOfTwoMemos(4, std::string(" x\0         1          ", 23) +
                                     std::string(" y\0         3         4", 23) +
                                     std::string(" \0\0", 3) + "                   6" +
                                     std::string(" z\0", 3) + std::string(20, ' ')),
              disks.dbf->bytes);
    EXPECT_EQ(MemoHeader(8) + Memo("Hello") + Memo("first") + Memo("one") + Memo("two") +
                  Memo("gone") + Memo(std::string(600, 'L'), 2),
              disks.dbt->bytes);
  }
}

// The release after a run, which comes whether the run failed or not: answers whether either
// failed.
bool Released(TMyDBF& writer, bool failed) {
  try {
    writer.Close();
  } catch (const Exception&) {
    return true;
  }
  return failed;
}

// Converts the records with the faults (elsewhere: see Append); answers whether a failure was
// heard of.
bool Convert(TwoDisks& disks, const FaultPlan& dbfPlan, const FaultPlan& dbtPlan,
             bool elsewhere = false) {
  bool failed = false;
  TMyDBF writer("out.dbf", Today20110305, disks.Opener(dbfPlan, dbtPlan));
  try {
    writer.Fields.Add("N", 'N', 3);
    writer.WriteStructure();
    writer.Fields.Add("M", 'M', 0);
    writer.WriteStructure();
    for (int i = 0; i < kRecords; ++i)
      Append(writer, Values({{std::to_string(i), 0}, {TextOf(i), 1}}), i % 5 == 4, elsewhere);
  } catch (const Exception&) {
    failed = true;
  }
  return Released(writer, failed);
}

// Every record the table counts finds its memo whole, and the memo file's header names the
// block right after the last of them, the file holding exactly the blocks before it.
void ExpectConsistent(const TwoDisks& disks) {
  const std::string& dbf = disks.dbf->bytes;
  const std::string& dbt = disks.dbt->bytes;
  if (!disks.dbf->exists || dbf.size() < 32 + 65 + 1) {
    EXPECT_FALSE(disks.dbt->exists && dbt.size() > 512);
    return;
  }
  ASSERT_EQ(dbf[32 + 32 + 11], 'M') << "the memo field is in the table";
  const uint32_t count = Le32(dbf, 4);
  EXPECT_EQ(dbf.size(), 97 + size_t{count} * 14 + 1);
  ASSERT_GE(dbt.size(), 512u);
  uint32_t end = 1;
  for (uint32_t i = 0; i < count; ++i) {
    const std::string field = dbf.substr(97 + i * 14 + 4, 10);
    const uint32_t block = static_cast<uint32_t>(std::stoul(field));
    EXPECT_EQ(block, end) << "record " << i;
    const std::string text = TextOf(static_cast<int>(i));
    ASSERT_GE(dbt.size(), block * 512 + text.size() + 2) << "record " << i;
    EXPECT_EQ(dbt.substr(block * 512, text.size() + 2), text + "\x1a\x1a") << "record " << i;
    end = block + static_cast<uint32_t>((text.size() + 2 + 511) / 512);
  }
  EXPECT_EQ(Le32(dbt, 0), end);
  EXPECT_EQ(dbt.size(), size_t{end} * 512);
}

TEST(MyDBFMemoFailures, EveryWriteOfEitherFileLeavesBothConsistent) {
  TwoDisks clean;
  ASSERT_FALSE(Convert(clean, {}, {}));
  ExpectConsistent(clean);
  ASSERT_EQ(Le32(clean.dbf->bytes, 4), static_cast<uint32_t>(kRecords));
  const int dbfWrites = clean.dbf->writes;
  const int dbtWrites = clean.dbt->writes;
  for (const bool memoSide : {false, true}) {
    for (int n = 1; n <= (memoSide ? dbtWrites : dbfWrites); ++n) {
      for (const size_t reaching : {size_t{0}, size_t{700}}) {
        SCOPED_TRACE((memoSide ? "memo file write " : "table write ") + std::to_string(n) +
                     ", bytes through " + std::to_string(reaching));
        FaultPlan plan;
        plan.failingWrites = {n};
        plan.reaching = reaching;
        TwoDisks disks;
        EXPECT_TRUE(memoSide ? Convert(disks, {}, plan) : Convert(disks, plan, {}));
        ExpectConsistent(disks);
      }
    }
  }
}

TEST(MyDBFMemoFailures, RecordsEncodedElsewhereLeaveWhatAppendRecordLeaves) {
  // At every failed write of either file (none of its bytes through, or some), and on a full
  // memo file: the same bytes in both files, the same failure heard of.
  std::vector<std::pair<FaultPlan, FaultPlan>> plans;
  TwoDisks clean;
  Convert(clean, {}, {});
  for (const bool memoSide : {false, true}) {
    for (int n = 1; n <= (memoSide ? clean.dbt->writes : clean.dbf->writes); ++n) {
      for (const size_t reaching : {size_t{0}, size_t{700}}) {
        FaultPlan plan;
        plan.failingWrites = {n};
        plan.reaching = reaching;
        plans.push_back(memoSide ? std::pair(FaultPlan{}, plan) : std::pair(plan, FaultPlan{}));
      }
    }
  }
  for (const int64_t limit : {int64_t{512}, int64_t{1000}, int64_t{200000}, int64_t{700000}}) {
    FaultPlan plan;
    plan.limit = limit;
    plans.emplace_back(FaultPlan{}, plan);
  }
  ASSERT_GT(plans.size(), 20u);
  for (size_t i = 0; i < plans.size(); ++i) {
    SCOPED_TRACE("plan " + std::to_string(i));
    TwoDisks here, elsewhere;
    const bool failedHere = Convert(here, plans[i].first, plans[i].second);
    EXPECT_EQ(Convert(elsewhere, plans[i].first, plans[i].second, true), failedHere);
    EXPECT_TRUE(elsewhere.dbf->bytes == here.dbf->bytes);
    EXPECT_TRUE(elsewhere.dbt->bytes == here.dbt->bytes);
    EXPECT_EQ(elsewhere.dbt->exists, here.dbt->exists);
  }
}

TEST(MyDBFMemoFailures, RunsWithoutMemosAppendedTogetherLeaveWhatOneByOneLeaves) {
  // 80,000 records of 14 bytes (a full 1 MiB buffer and a part), one in 2,000 with a memo of
  // 300,000 bytes that fills the memo file's buffer: the runs between them handed over
  // together meet each failure of either file where the one-by-one way meets it.
  constexpr int kMany = 80000;
  constexpr int kMemoEvery = 2000;
  // The records as a worker encodes them: the same for every run below.
  std::string records;
  Keeper one;  // each memo record's: the stand-in 0 names it
  {
    TwoDisks scratch;
    TMyDBF writer("out.dbf", Today20110305, scratch.Opener());
    writer.Fields.Add("N", 'N', 3);
    writer.Fields.Add("M", 'M', 0);
    writer.WriteStructure();
    TRecordEncoder encoder = writer.Encoder();
    std::vector<TValueNote> notes, unwarned;
    for (int i = 0; i < kMany; ++i) {
      std::string record(14, '\0');
      Keeper kept;
      const TTaggedList values = i % kMemoEvery == 1234
                                     ? Values({{std::to_string(i % 1000), 0}, {TextOf(3), 1}})
                                     : Values({{std::to_string(i % 1000), 0}});
      encoder.Encode(record.data(), values.Entries(), &kept, notes, unwarned);
      if (!kept.ends.empty()) one = kept;
      records += record;
    }
  }
  ASSERT_EQ(one.ends.size(), 1u);
  const auto convert = [&](TwoDisks& disks, const FaultPlan& dbfPlan, const FaultPlan& dbtPlan,
                           bool together) {
    bool failed = false;
    TMyDBF writer("out.dbf", Today20110305, disks.Opener(dbfPlan, dbtPlan));
    try {
      writer.Fields.Add("N", 'N', 3);
      writer.Fields.Add("M", 'M', 0);
      writer.WriteStructure();
      const std::string_view all(records);
      size_t runFrom = 0;
      for (size_t i = 0; i < kMany; ++i) {
        const bool withMemo = i % kMemoEvery == 1234;
        if (together && !withMemo) continue;
        if (together && runFrom < i)
          writer.AppendEncodedRecords(all.substr(runFrom * 14, (i - runFrom) * 14));
        runFrom = i + 1;
        writer.AppendEncodedRecord(all.substr(i * 14, 14), withMemo ? one.Kept() : TKeptMemos{});
      }
      if (runFrom < kMany) writer.AppendEncodedRecords(all.substr(runFrom * 14));
    } catch (const Exception&) {
      failed = true;
    }
    return Released(writer, failed);
  };
  TwoDisks clean;
  ASSERT_FALSE(convert(clean, {}, {}, true));
  ASSERT_EQ(Le32(clean.dbf->bytes, 4), static_cast<uint32_t>(kMany));
  ASSERT_EQ(Le32(clean.dbt->bytes, 0), 1u + 40 * 586);  // 300,002 bytes take 586 blocks
  std::vector<std::pair<FaultPlan, FaultPlan>> plans;
  for (const bool memoSide : {false, true}) {
    for (int n = 1; n <= (memoSide ? clean.dbt->writes : clean.dbf->writes); ++n) {
      FaultPlan plan;
      plan.failingWrites = {n};
      plan.reaching = 700;
      plans.push_back(memoSide ? std::pair(FaultPlan{}, plan) : std::pair(plan, FaultPlan{}));
    }
  }
  for (const int64_t limit : {int64_t{1000000}, int64_t{1100000 + 5}}) {
    FaultPlan plan;
    plan.limit = limit;
    plans.emplace_back(plan, FaultPlan{});
    plans.emplace_back(FaultPlan{}, plan);
  }
  for (size_t i = 0; i < plans.size(); ++i) {
    SCOPED_TRACE("plan " + std::to_string(i));
    TwoDisks oneByOne, together;
    const bool failed = convert(oneByOne, plans[i].first, plans[i].second, false);
    EXPECT_TRUE(failed);
    EXPECT_EQ(convert(together, plans[i].first, plans[i].second, true), failed);
    EXPECT_TRUE(together.dbf->bytes == oneByOne.dbf->bytes);
    EXPECT_TRUE(together.dbt->bytes == oneByOne.dbt->bytes);
  }
}

FaultPlan LimitedTo(int64_t limit) {
  FaultPlan plan;
  plan.limit = limit;
  return plan;
}

TEST(MyDBFMemoFailures, MemoFileFullLeavesBothConsistent) {
  for (const int64_t limit : {int64_t{512}, int64_t{1000}, int64_t{200000}, int64_t{700000}}) {
    SCOPED_TRACE(limit);
    TwoDisks disks;
    EXPECT_TRUE(Convert(disks, {}, LimitedTo(limit)));
    ExpectConsistent(disks);
  }
}

}  // namespace
}  // namespace velkorin

namespace velkorin {
namespace {

TEST(MyDBFMemoFailures, HeaderFailingTwiceCutsBothFilesToTheCountedRecords) {
  // Writes of the table: the structure (3), the first record and its header (4, 5), then at the
  // release the other two records (6) and the header twice (7, 8). The header counts one record:
  // the table and the memo file go back to it and its memo.
  FaultPlan plan;
  plan.failingWrites = {7, 8};
  TwoDisks disks;
  TMyDBF writer("out.dbf", Today20110305, disks.Opener(plan, {}));
  writer.Fields.Add("A", 'C', 2);
  writer.Fields.Add("M1", 'M', 0);
  writer.Fields.Add("M2", 'M', 0);
  writer.WriteStructure();
  writer.AppendRecord(Values({{"x", 0}, {"Hello", 1}}), true);
  writer.AppendRecord(Values({{"y", 0}, {"one", 1}, {"two", 2}}), false);
  writer.AppendRecord(Values({{"three", 2}}), false);
  EXPECT_THROW(writer.Close(), EWriteError);
  EXPECT_EQ(TableOfTwoMemos(1, std::string(" x\0         1          ", 23)), disks.dbf->bytes);
  EXPECT_EQ(MemoHeader(2) + Memo("Hello"), disks.dbt->bytes);
}

}  // namespace
}  // namespace velkorin
