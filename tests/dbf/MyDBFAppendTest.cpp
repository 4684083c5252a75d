// The writer extending a table in a file that fails on request (tests/dbf/FaultyOutput.h): the
// bytes of a good append, and a failure at every write of an append (whole, part-way, as a
// full disk, past a size limit, with a failing cut on the way back) or an abandoned run
// leaving the file byte for byte as it was found.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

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
  // 40,000 records fill the write buffer twice: three writes of records, the end byte, the
  // header.
  constexpr int kRecords = 40000;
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
  for (const int64_t limit : {int64_t{112}, int64_t{113}, int64_t{112 + 14 * 20000},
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
  const std::string memo = "\x83" + kTable.substr(1);
  disk->bytes = memo;
  try {
    TMyDBF writer("out.dbf", kAppendToTable, Today20110305, KeepingOpener(disk));
    FAIL() << "a memo table is refused until memo fields are written";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Not a dBASE III table: out.dbf");
  }
  EXPECT_TRUE(disk->closed);
  EXPECT_EQ(disk->writes, 0);
  EXPECT_TRUE(disk->bytes == memo);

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

}  // namespace
}  // namespace velkorin
