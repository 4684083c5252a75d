// The writer extending a table in a file that fails on request (tests/dbf/FaultyOutput.h): the
// bytes of a good append, and a failure at every write of an append (whole, part-way, as a
// full disk, past a size limit, with a failing cut on the way back) or an abandoned run
// leaving the file byte for byte as it was found; the same for a table with memo fields and
// its memo file, each failure leaving both files as found.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "dbf/DbfTestSupport.h"
#include "dbf/FaultyOutput.h"
#include "dbf/MyDBFLite.h"

namespace velkorin {
namespace {

using test::FakeDisk;
using test::FaultPlan;
using test::KeepingOpener;
using test::Today20110305;
using test::Values;

// Bytes from hex text; blanks between the pairs are ignored.
std::string Hex(std::string_view text) {
  std::string out;
  int high = -1;
  for (char c : text) {
    const int v = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    if (v < 0) continue;
    if (high < 0) {
      high = v;
    } else {
      out.push_back(static_cast<char>(high << 4 | v));
      high = -1;
    }
  }
  return out;
}

// NAME C 5 and BORN D 8, one record (Ann), made on 2010-01-02, byte 29 marked 0x57, a reserved
// byte set (kept as found), ended by 0x1A.
const std::string kTable = Hex(
    "03 6e0102 01000000 6100 0e00 0000 ab 0000000000000000000000000000 57 0000"
    "4e414d4500000000000000 43 00000000 05 00 0000000000000000000000000000"
    "424f524e00000000000000 44 00000000 08 00 0000000000000000000000000000"
    "0d"
    "20 416e6e0000 3230313130323031"
    "1a");

struct Outcome {
  std::string failure;  // the kind of the first failure the caller heard of, or empty
  std::string bytes;
};

// Appends records of Bob to the table on the disk as the program does, then releases;
// abandon: the run fails after the records (as a later error would end it).
Outcome AppendBob(const std::string& table, const FaultPlan& plan, int records,
                  bool abandon = false) {
  auto disk = std::make_shared<FakeDisk>();
  disk->bytes = table;
  Outcome outcome;
  try {
    TMyDBF writer("out.dbf", kAppendToTable, Today20110305, KeepingOpener(disk, plan));
    try {
      writer.Fields.Add("NAME", 'C', 5);
      writer.Fields.Add("BORN", 'D', 8);
      writer.MatchStructure();
      const TTaggedList values = Values({{"Bob", 0}, {"20120302", 1}});
      for (int i = 0; i < records; ++i) writer.AppendRecord(values, false);
      if (abandon) throw Exception("a later failure");
    } catch (const Exception& e) {
      outcome.failure = e.KindName();
      writer.Abandon();
    }
    writer.Close();
  } catch (const Exception& e) {
    if (outcome.failure.empty()) outcome.failure = e.KindName();
  }
  outcome.bytes = disk->bytes;
  return outcome;
}

TEST(MyDBFAppend, RecordsGoAfterTheCountedOnesAndOnlyCountAndDateChange) {
  for (const std::string& table : {kTable, kTable.substr(0, kTable.size() - 1),
                                   kTable + "half a record"}) {
    const Outcome outcome = AppendBob(table, {}, 2);
    EXPECT_EQ(outcome.failure, "");
    EXPECT_EQ(outcome.bytes,
              Hex("03 6f0305 03000000 6100 0e00 0000 ab 0000000000000000000000000000 57 0000") +
                  kTable.substr(32, 65) +
                  Hex("20 416e6e0000 3230313130323031"
                      "20 426f620000 3230313230333032"
                      "20 426f620000 3230313230333032"
                      "1a"));
  }
}

TEST(MyDBFAppend, AFailureAnywhereLeavesTheFileAsFound) {
  // 160,000 records of 14 bytes fill the 1 MiB write buffer twice: three writes of records, the
  // end byte, the header.
  constexpr int kRecords = 160000;
  constexpr int kWrites = 5;
  const Outcome whole = AppendBob(kTable, {}, kRecords);
  ASSERT_EQ(whole.failure, "");
  ASSERT_EQ(whole.bytes.size(), kTable.size() + 14u * kRecords);
  for (const std::string& table : {kTable, kTable.substr(0, kTable.size() - 1),
                                   kTable + std::string(300000, 'x')}) {
    for (int write = 1; write <= kWrites; ++write) {
      for (const size_t reaching : {size_t{0}, size_t{1}, size_t{20}}) {
        for (const bool full : {false, true}) {
          FaultPlan plan;
          plan.failingWrites = {write};
          plan.reaching = reaching;
          plan.full = full;
          const Outcome outcome = AppendBob(table, plan, kRecords);
          EXPECT_EQ(outcome.failure, "EWriteError") << write << " " << reaching;
          EXPECT_TRUE(outcome.bytes == table) << "write " << write << ", " << reaching
                                              << " bytes through, full " << full;
        }
      }
      // The first cut on the way back fails too: the second try puts the file back.
      FaultPlan plan;
      plan.failingWrites = {write};
      plan.failingTruncate = 1;
      EXPECT_TRUE(AppendBob(table, plan, kRecords).bytes == table) << "write " << write;
    }
  }
  // A size limit anywhere from the table's own length on.
  for (const int64_t limit : {int64_t{112}, int64_t{113}, int64_t{112 + 14 * 80000},
                              static_cast<int64_t>(whole.bytes.size()) - 1}) {
    FaultPlan plan;
    plan.limit = limit;
    const Outcome outcome = AppendBob(kTable, plan, kRecords);
    EXPECT_EQ(outcome.failure, "EWriteError") << limit;
    EXPECT_TRUE(outcome.bytes == kTable) << "limit " << limit;
  }
}

TEST(MyDBFAppend, AnAbandonedRunLeavesTheFileAsFound) {
  for (const int records : {0, 2, 40000}) {
    const Outcome outcome = AppendBob(kTable + "tail", {}, records, true);
    EXPECT_EQ(outcome.failure, "Exception");
    EXPECT_TRUE(outcome.bytes == kTable + "tail") << records;
  }
}

TEST(MyDBFAppend, RefusalsLeaveTheFileUntouched) {
  auto disk = std::make_shared<FakeDisk>();
  disk->bytes = kTable;
  TMyDBF writer("out.dbf", kAppendToTable, Today20110305, KeepingOpener(disk));
  writer.Fields.Add("NAME", 'C', 5);
  writer.Fields.Add("BORN", 'D', 8);
  writer.LanguageDriver = 0x65;
  try {
    writer.MatchStructure();
    FAIL() << "another code page is refused";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Code page of DBF file differs: out.dbf");
  }
  writer.Close();
  EXPECT_EQ(disk->writes, 0);
  EXPECT_TRUE(disk->bytes == kTable);
}


// ---- a table with memo fields ----

// NAME C 5 and NOTE M, one record (Ann, her memo in block 1), made on 2010-01-02, ended by 0x1A.
const std::string kMemoTable = Hex(
    "83 6e0102 01000000 6100 1000 0000 00 0000000000000000000000000000 00 0000"
    "4e414d4500000000000000 43 00000000 05 00 0000000000000000000000000000"
    "4e4f544500000000000000 4d 00000000 0a 00 0000000000000000000000000000"
    "0d"
    "20 416e6e0000 20202020202020202031"
    "1a");

// A memo file's block 0 naming next (below 256), the version byte 0x03 at 16.
std::string MemoHeader(uint8_t next) {
  std::string out(512, '\0');
  out[0] = static_cast<char>(next);
  out[16] = '\x03';
  return out;
}

// A memo block: the text, two 0x1A, zeros to the block's end.
std::string MemoBlock(const std::string& text) {
  std::string out = text + "\x1a\x1a";
  out.resize(512, '\0');
  return out;
}

// Ann's memo file: the header naming block 2, her memo in block 1.
const std::string kMemoFile = MemoHeader(2) + MemoBlock("Hello");

struct MemoOutcome {
  std::string failure;  // the kind and message of the first failure the caller heard of
  std::string dbf;
  std::string dbt;
  bool dbtClosed = false;
  int dbfWrites = 0;
  int dbtWrites = 0;
};

// Where the memo file is: on its disk, missing, or held by another writer.
enum class MemoDisk { Found, Missing, Locked };

// Appends records as the program does to the table and memo file given, each on a disk with its
// own faults: every record i holds memoOf(i) (no memo when empty), the first one named Bob and
// the others Cid; then releases. abandon: the run fails after the records.
template <class MemoOf>
MemoOutcome AppendMemos(const std::string& table, const std::string& memos, int records,
                        MemoOf memoOf, const FaultPlan& dbfPlan = {},
                        const FaultPlan& dbtPlan = {}, MemoDisk where = MemoDisk::Found,
                        bool abandon = false) {
  auto dbf = std::make_shared<FakeDisk>();
  auto dbt = std::make_shared<FakeDisk>();
  dbf->bytes = table;
  dbt->bytes = memos;
  const OutputOpener onDbf = KeepingOpener(dbf, dbfPlan);
  const OutputOpener onDbt = KeepingOpener(dbt, dbtPlan);
  const OutputOpener open = [&](const std::string& name) {
    if (name != "out.dbt") return onDbf(name);
    if (where == MemoDisk::Missing) throw EInOutError(ioerror::kFileNotFound);
    if (where == MemoDisk::Locked) throw EInOutError(ioerror::kSharingViolation);
    return onDbt(name);
  };
  MemoOutcome outcome;
  try {
    TMyDBF writer("out.dbf", kAppendToTable, Today20110305, open);
    try {
      writer.Fields.Add("NAME", 'C', 5);
      writer.Fields.Add("NOTE", 'M', 0);
      writer.MatchStructure();
      for (int i = 0; i < records; ++i) {
        const std::string memo = memoOf(i);
        writer.AppendRecord(Values({{i == 0 ? "Bob" : "Cid", 0}, {memo, 1}}), false);
      }
      if (abandon) throw Exception("a later failure");
    } catch (const Exception& e) {
      outcome.failure = std::string(e.KindName()) + ": " + e.Message();
      writer.Abandon();
    }
    writer.Close();
  } catch (const Exception& e) {
    if (outcome.failure.empty()) outcome.failure = std::string(e.KindName()) + ": " + e.Message();
  }
  outcome.dbf = dbf->bytes;
  outcome.dbt = dbt->bytes;
  outcome.dbtClosed = dbt->closed;
  outcome.dbfWrites = dbf->writes;
  outcome.dbtWrites = dbt->writes;
  return outcome;
}

std::string BobHiCidNone(int i) { return i == 0 ? "Hi" : ""; }

TEST(MyDBFAppend, MemosGoFromTheNextFreeBlockOnAndItsNumberChangesLast) {
  // Bob's memo goes to block 2 and Cid has none; the memo file's header names block 3.
  const std::string dbf =
      Hex("83 6f0305 03000000 6100 1000 0000 00 0000000000000000000000000000 00 0000") +
      kMemoTable.substr(32, 65) +
      Hex("20 416e6e0000 20202020202020202031"
          "20 426f620000 20202020202020202032"
          "20 4369640000 20202020202020202020"
          "1a");
  std::string header = kMemoFile.substr(0, 512);
  header[0] = '\x03';
  const struct {
    const char* what;
    std::string found;
    std::string appended;
  } cases[] = {
      {"whole blocks", kMemoFile, header + kMemoFile.substr(512) + MemoBlock("Hi")},
      // A writer that leaves the last block short: the new memo still begins at a block.
      {"a short last block", kMemoFile.substr(0, 512 + 7),
       header + kMemoFile.substr(512) + MemoBlock("Hi")},
      // Bytes past the next free block are no memo of the table's: new memos go over them and
      // the file ends with the last new memo.
      {"bytes past the next free block", kMemoFile + std::string(1500, 'x'),
       header + kMemoFile.substr(512) + MemoBlock("Hi")},
      // A header with more than the number (another writer's bytes) keeps them.
      {"other header bytes", kMemoFile.substr(0, 20) + "ab" + kMemoFile.substr(22),
       header.substr(0, 20) + "ab" + header.substr(22) + kMemoFile.substr(512) + MemoBlock("Hi")},
  };
  for (const auto& c : cases) {
    const MemoOutcome outcome = AppendMemos(kMemoTable, c.found, 2, BobHiCidNone);
    EXPECT_EQ(outcome.failure, "") << c.what;
    EXPECT_TRUE(outcome.dbf == dbf) << c.what;
    EXPECT_TRUE(outcome.dbt == c.appended) << c.what;
    EXPECT_TRUE(outcome.dbtClosed) << c.what;
  }
  // Records without a memo leave the memo file as it was, header included.
  const MemoOutcome none = AppendMemos(kMemoTable, kMemoFile, 2, [](int) { return ""; });
  EXPECT_EQ(none.failure, "");
  EXPECT_EQ(none.dbtWrites, 0);
  EXPECT_TRUE(none.dbt == kMemoFile);
}

TEST(MyDBFAppend, MemoRefusalsLeaveBothFilesUntouched) {
  std::string nextFree0 = kMemoFile;
  nextFree0[0] = '\0';
  std::string nextFree3 = kMemoFile;
  nextFree3[0] = '\x03';
  std::string withCField = kMemoTable;
  withCField[32 + 32 + 11] = 'C';
  const struct {
    const char* what;
    std::string table;
    std::string memos;
    MemoDisk where;
    std::string failure;
  } cases[] = {
      {"no memo file", kMemoTable, kMemoFile, MemoDisk::Missing,
       "Exception: Memo file not found: out.dbt"},
      {"the memo file held", kMemoTable, kMemoFile, MemoDisk::Locked,
       "Exception: DBF file is in use: out.dbt"},
      {"shorter than its header", kMemoTable, kMemoFile.substr(0, 511), MemoDisk::Found,
       "Exception: Not a dBASE III table: out.dbf"},
      {"next free block 0", kMemoTable, nextFree0, MemoDisk::Found,
       "Exception: Not a dBASE III table: out.dbf"},
      {"next free block past the file", kMemoTable, nextFree3, MemoDisk::Found,
       "Exception: Not a dBASE III table: out.dbf"},
      // The description's M field is the table's D or C field: its type differs.
      {"a table without memo fields", kTable, kMemoFile, MemoDisk::Found,
       "Exception: Structure does not match DBF file: field 2"},
      {"a C field where the M field is", withCField, kMemoFile, MemoDisk::Found,
       "Exception: Structure does not match DBF file: field 2"},
      // An M field in a table whose version byte announces no memo file.
      {"version 0x03 with an M field", "\x03" + kMemoTable.substr(1), kMemoFile, MemoDisk::Found,
       "Exception: Not a dBASE III table: out.dbf"},
  };
  for (const auto& c : cases) {
    const MemoOutcome outcome =
        AppendMemos(c.table, c.memos, 2, BobHiCidNone, {}, {}, c.where);
    EXPECT_EQ(outcome.failure, c.failure) << c.what;
    EXPECT_TRUE(outcome.dbf == c.table) << c.what;
    EXPECT_TRUE(outcome.dbt == c.memos) << c.what;
    EXPECT_EQ(outcome.dbtWrites, 0) << c.what;
  }
}

TEST(MyDBFAppend, AFailureAnywhereLeavesTableAndMemoFileAsFound) {
  // 600 memos of two blocks and one longer than the memo buffer: several writes of memos,
  // each file's end and header.
  auto memoOf = [](int i) {
    return i == 300 ? std::string(300000, 'm') : i % 7 == 0 ? std::string() : std::string(600, 'a');
  };
  constexpr int kRecords = 600;
  for (const std::string& memos : {kMemoFile, kMemoFile.substr(0, 512 + 7),
                                   kMemoFile + std::string(300000, 'x')}) {
    const MemoOutcome whole = AppendMemos(kMemoTable, memos, kRecords, memoOf);
    ASSERT_EQ(whole.failure, "");
    ASSERT_EQ(whole.dbf.size(), kMemoTable.size() + 16u * kRecords);
    ASSERT_GE(whole.dbtWrites, 4);  // the buffer twice at least, the long memo, the header
    ASSERT_EQ(whole.dbfWrites, 3);  // the records, the end byte, the header
    for (const bool memoSide : {false, true}) {
      const int writes = memoSide ? whole.dbtWrites : whole.dbfWrites;
      for (int write = 1; write <= writes; ++write) {
        for (const size_t reaching : {size_t{0}, size_t{1}, size_t{700}}) {
          for (const bool full : {false, true}) {
            FaultPlan plan;
            plan.failingWrites = {write};
            plan.reaching = reaching;
            plan.full = full;
            const MemoOutcome outcome =
                memoSide ? AppendMemos(kMemoTable, memos, kRecords, memoOf, {}, plan)
                         : AppendMemos(kMemoTable, memos, kRecords, memoOf, plan, {});
            const std::string where = std::string(memoSide ? "memo" : "table") + " write " +
                                      std::to_string(write) + ", " + std::to_string(reaching) +
                                      " bytes through, full " + std::to_string(full);
            EXPECT_EQ(outcome.failure.substr(0, 11), "EWriteError") << where;
            EXPECT_TRUE(outcome.dbf == kMemoTable) << where;
            EXPECT_TRUE(outcome.dbt == memos) << where;
          }
        }
        // The first cut on the way back fails too: the second try puts the files back.
        FaultPlan plan;
        plan.failingWrites = {write};
        plan.failingTruncate = 1;
        const MemoOutcome outcome =
            memoSide ? AppendMemos(kMemoTable, memos, kRecords, memoOf, {}, plan)
                     : AppendMemos(kMemoTable, memos, kRecords, memoOf, plan, plan);
        EXPECT_TRUE(outcome.dbf == kMemoTable && outcome.dbt == memos)
            << (memoSide ? "memo" : "table") << " write " << write << ", a cut failing";
      }
    }
    // A size limit of the memo file anywhere from its own length on.
    for (const int64_t limit : {static_cast<int64_t>(memos.size()), int64_t{1024 + 1},
                                int64_t{300000}, static_cast<int64_t>(whole.dbt.size()) - 1}) {
      FaultPlan plan;
      plan.limit = std::max<int64_t>(limit, static_cast<int64_t>(memos.size()));
      const MemoOutcome outcome = AppendMemos(kMemoTable, memos, kRecords, memoOf, {}, plan);
      EXPECT_EQ(outcome.failure.substr(0, 11), "EWriteError") << limit;
      EXPECT_TRUE(outcome.dbf == kMemoTable && outcome.dbt == memos) << "limit " << limit;
    }
    // A run that fails for another reason, after its memos reached the file.
    const MemoOutcome abandoned =
        AppendMemos(kMemoTable, memos, kRecords, memoOf, {}, {}, MemoDisk::Found, true);
    EXPECT_EQ(abandoned.failure, "Exception: a later failure");
    EXPECT_TRUE(abandoned.dbf == kMemoTable && abandoned.dbt == memos);
  }
}

}  // namespace
}  // namespace velkorin
