// The writer against a file that fails on request (tests/dbf/FaultyOutput.h): one and two failing
// writes at every position, short writes, a full disk, a failing cut or close. Whatever fails,
// the file left is a valid table (its header counts the records in it, 0x0D ends its fields,
// 0x1A ends the file), or no file at all when no field ever reached it.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "dbf/DbfTestSupport.h"
#include "dbf/FaultyOutput.h"
#include "dbf/MyDBFLite.h"
#include "io/Errors.h"

namespace velkorin {
namespace {

using test::FakeDisk;
using test::FaultPlan;
using test::FaultyOpener;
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

struct Outcome {
  std::shared_ptr<FakeDisk> disk = std::make_shared<FakeDisk>();
  std::string failure;  // the kind of the first failure the caller heard of, or empty
};

// Converts as the program does: the structure one field at a time, the records, the release;
// the first failure ends the run and the release still comes.
// nameSize: the first field's width (5 in the literal files below).
Outcome Convert(const FaultPlan& plan, int fields, int records, uint8_t nameSize = 5) {
  static const struct {
    const char* name;
    char type;
    uint8_t size;
    const char* value;
  } kFields[] = {{"NAME", 'C', 5, "Ann"},
                 {"BORN", 'D', 8, "20110201"},
                 {"SUM", 'N', 4, "12"},
                 {"OK", 'L', 1, "T"}};
  Outcome outcome;
  TMyDBF writer("out.dbf", Today20110305, FaultyOpener(outcome.disk, plan));
  try {
    for (int k = 0; k < fields; ++k) {
      writer.Fields.Add(kFields[k].name, kFields[k].type, k == 0 ? nameSize : kFields[k].size);
      writer.WriteStructure();
    }
    TTaggedList values;
    for (int k = 0; k < fields; ++k) values.Add(kFields[k].value, k);
    for (int i = 0; i < records; ++i) writer.AppendRecord(values, false);
  } catch (const Exception& e) {
    outcome.failure = e.KindName();
  }
  try {
    writer.Close();
  } catch (const Exception& e) {
    if (outcome.failure.empty()) outcome.failure = e.KindName();
  }
  return outcome;
}

uint32_t Le(const std::string& bytes, size_t at, size_t size) {
  uint32_t value = 0;
  for (size_t i = size; i-- > 0;) value = value << 8 | static_cast<uint8_t>(bytes[at + i]);
  return value;
}

// Empty when the file is a valid table with at least one field (or absent), else what is wrong.
std::string TableProblem(const FakeDisk& disk) {
  if (!disk.exists) return {};
  if (!disk.closed) return "left open";
  const std::string& b = disk.bytes;
  if (b.size() < 66) return "no room for a field: " + std::to_string(b.size()) + " bytes";
  const uint32_t count = Le(b, 4, 4), headerLength = Le(b, 8, 2), recordLength = Le(b, 10, 2);
  if (b[0] != '\x03') return "version byte";
  if (headerLength < 65 || (headerLength - 33) % 32 != 0 || headerLength >= b.size())
    return "header length " + std::to_string(headerLength);
  if (b[headerLength - 1] != '\x0d') return "no 0x0D after the descriptors";
  uint32_t widths = 1;
  for (uint32_t at = 32; at + 1 < headerLength; at += 32)
    widths += static_cast<uint8_t>(b[at + 16]);
  if (widths != recordLength) return "record length " + std::to_string(recordLength);
  if (b.size() != headerLength + uint64_t{count} * recordLength + 1)
    return "count " + std::to_string(count) + " against " + std::to_string(b.size()) + " bytes";
  if (b.back() != '\x1a') return "no 0x1A at the end";
  return {};
}

// The two-field conversion's files (date 2011-03-05 in the header).
const std::string kOneField =
    Hex("03 6f0305 00000000 4100 0600 0000000000000000000000000000000000000000"
        "4e414d45000000000000 00 43 01000000 05 00 0000000000000000000000000000"
        "0d 1a");
const std::string kTwoFields =
    "4e414d45000000000000 00 43 01000000 05 00 0000000000000000000000000000"
    "424f524e000000000000 00 44 06000000 08 00 0000000000000000000000000000"
    "0d";
const std::string kNoRecords = Hex(
    "03 6f0305 00000000 6100 0e00 0000000000000000000000000000000000000000" + kTwoFields + "1a");
const std::string kOneRecord =
    Hex("03 6f0305 01000000 6100 0e00 0000000000000000000000000000000000000000" + kTwoFields +
        "20 416e6e0000 3230313130323031 1a");
const std::string kBoth =
    Hex("03 6f0305 02000000 6100 0e00 0000000000000000000000000000000000000000" + kTwoFields +
        "20 416e6e0000 3230313130323031 20 416e6e0000 3230313130323031 1a");
const char kNoFile[] = "";

TEST(MyDBFFaultTest, OneAndTwoFailingWritesAtEachPosition) {
  // Two fields and two records take nine writes: the structure of one field (header,
  // descriptor and terminator, header), the same for two fields, the records, the release's
  // header and the end-of-file byte.
  const struct {
    std::vector<int> failing;
    bool full;
    std::string file;
  } cases[] = {
      // A file that never got its first field is removed.
      {{1}, false, kNoFile},
      {{2}, false, kNoFile},
      {{3}, false, kNoFile},
      {{4}, false, kOneField},
      {{5}, false, kOneField},
      {{6}, false, kOneField},
      {{7}, false, kNoRecords},
      {{8}, false, kBoth},
      {{9}, false, kBoth},
      {{10}, false, kBoth},
      {{1, 2}, false, kNoFile},
      {{2, 3}, false, kNoFile},
      {{3, 4}, false, kNoFile},
      // The terminator goes back before the cut, and once more when it fails.
      {{4, 5}, false, kOneField},
      {{5, 6}, false, kOneField},
      {{6, 7}, false, kOneField},
      {{7, 8}, false, kNoRecords},
      // The release's header fails twice: the file goes back to the records it counts.
      {{8, 9}, false, kNoRecords},
      // The end-of-file byte fails twice: a third try; on a full disk the last record makes room.
      {{9, 10}, false, kBoth},
      {{9, 10}, true, kOneRecord},
      {{10, 11}, false, kBoth},
  };
  for (const auto& c : cases) {
    std::string title = "writes";
    for (int n : c.failing) title += " " + std::to_string(n);
    SCOPED_TRACE(title + (c.full ? " (full)" : ""));
    FaultPlan plan;
    plan.failingWrites = c.failing;
    plan.full = c.full;
    const Outcome outcome = Convert(plan, 2, 2);
    EXPECT_EQ(outcome.disk->exists, c.file != kNoFile);
    EXPECT_EQ(outcome.disk->bytes, c.file);
    EXPECT_TRUE(outcome.disk->closed);
    EXPECT_EQ(outcome.failure, c.failing.front() <= 9 ? "EWriteError" : "");
  }
}

TEST(MyDBFFaultTest, AnyTwoFailingWritesLeaveAValidTable) {
  // Every field count (one to four), records in the buffer only or past a full buffer (992
  // records of 264 bytes fill it), failing writes that write nothing, some bytes, or find the
  // disk full.
  const struct {
    int fields;
    int records;
    uint8_t nameSize;
  } conversions[] = {{1, 0, 5}, {2, 3, 5}, {4, 3, 5}, {4, 1200, 250}};
  for (const auto& conversion : conversions) {
    const int writes =
        Convert({}, conversion.fields, conversion.records, conversion.nameSize).disk->writes;
    for (int first = 1; first <= writes + 1; ++first) {
      for (int second = first; second <= writes + 2; ++second) {
        for (const size_t reaching : {size_t{0}, size_t{5}}) {
          for (const bool full : {false, true}) {
            FaultPlan plan;
            plan.failingWrites = {first, second};
            plan.reaching = reaching;
            plan.full = full;
            const Outcome outcome =
                Convert(plan, conversion.fields, conversion.records, conversion.nameSize);
            EXPECT_EQ(TableProblem(*outcome.disk), "")
                << conversion.fields << " fields, " << conversion.records << " records, writes "
                << first << " and " << second << " failing, " << reaching << " bytes through"
                << (full ? ", full" : "");
          }
        }
      }
    }
  }
}

TEST(MyDBFFaultTest, SizeLimitBelowTheFirstFieldLeavesNoFile) {
  for (const int64_t limit : {0, 1, 32, 33, 64}) {
    FaultPlan plan;
    plan.limit = limit;
    const Outcome outcome = Convert(plan, 2, 2);
    EXPECT_FALSE(outcome.disk->exists) << limit;
    EXPECT_EQ(outcome.failure, "EWriteError") << limit;
  }
  FaultPlan plan;
  plan.limit = 66;  // the first field and 0x1A
  const Outcome outcome = Convert(plan, 2, 2);
  EXPECT_EQ(outcome.disk->bytes, kOneField);
}

TEST(MyDBFFaultTest, ShortWriteOfTheRecords) {
  // 20 of the 28 bytes reach the file: the whole first record stays, and the header counts it.
  FaultPlan plan;
  plan.failingWrites = {7};
  plan.reaching = 20;
  const Outcome outcome = Convert(plan, 2, 2);
  EXPECT_EQ(outcome.disk->bytes, kOneRecord);
  EXPECT_EQ(outcome.failure, "EWriteError");
}

TEST(MyDBFFaultTest, FailingCutIsMadeAtTheRelease) {
  // The records' short write leaves part of the second record; the cut behind the first fails,
  // the release cuts behind its 0x1A.
  FaultPlan plan;
  plan.failingWrites = {7};
  plan.reaching = 20;
  plan.failingTruncate = 1;  // a structure written whole makes no cut: this is the records'
  const Outcome outcome = Convert(plan, 2, 2);
  EXPECT_EQ(outcome.disk->bytes, kOneRecord);
  EXPECT_EQ(outcome.failure, "EWriteError");
}

TEST(MyDBFFaultTest, FailingCloseIsReported) {
  FaultPlan plan;
  plan.closeFails = true;
  const Outcome outcome = Convert(plan, 2, 2);
  EXPECT_EQ(outcome.disk->bytes, kBoth);
  EXPECT_TRUE(outcome.disk->closed);
  EXPECT_EQ(outcome.failure, "EWriteError");

  // Released by the destructor, the failure is swallowed.
  auto disk = std::make_shared<FakeDisk>();
  { TMyDBF writer("out.dbf", Today20110305, FaultyOpener(disk, plan)); }
  EXPECT_TRUE(disk->closed);
}

TEST(MyDBFFaultTest, HeaderCountsTheRecordsAfterEachFullBuffer) {
  // 19-byte records: 55,188 fill the 1 MiB buffer; when it reaches the file, the header's
  // count follows at once, not only at the release.
  auto disk = std::make_shared<FakeDisk>();
  TMyDBF writer("out.dbf", Today20110305, FaultyOpener(disk));
  writer.Fields.Add("NAME", 'C', 10);
  writer.Fields.Add("BORN", 'D', 8);
  writer.WriteStructure();  // header 97
  size_t size = disk->bytes.size();
  int flushes = 0;
  for (int i = 0; i < 120000; ++i) {
    writer.AppendRecord(Values({{"Ann", 0}, {"20110201", 1}}), false);
    if (disk->bytes.size() == size) continue;
    size = disk->bytes.size();
    ++flushes;
    EXPECT_EQ((size - 97) % 19, 0u);
    EXPECT_EQ(Le(disk->bytes, 4, 4), (size - 97) / 19);
  }
  EXPECT_EQ(flushes, 2);
  EXPECT_EQ(disk->bytes.size(), 97u + 2 * 55188 * 19);
  EXPECT_EQ(disk->bytes.substr(4, 4), Hex("28af0100"));  // 110,376
  writer.Close();
  EXPECT_EQ(disk->bytes.substr(4, 4), Hex("c0d40100"));  // 120,000
  EXPECT_EQ(disk->bytes.size(), 97u + 120000 * 19 + 1);
}

TEST(MyDBFFaultTest, RecordsAppendedTogetherMeetFailuresAsOneByOne) {
  // 140,000 records of 19 bytes: two full 1 MiB buffers and a part. Handed over together they
  // must meet each failure where the one-by-one way meets it and leave the same file.
  constexpr int kRecords = 140000;
  std::string records;
  for (int i = 0; i < kRecords; ++i) {
    std::string name = "A" + std::to_string(i);
    name.resize(10, ' ');
    records += " " + name + "20110201";
  }
  const std::vector<FaultPlan> plans = [] {
    std::vector<FaultPlan> list(1);
    for (const int write : {4, 5, 6, 7}) {
      FaultPlan plan;
      plan.failingWrites = {write};
      plan.reaching = 100;
      list.push_back(plan);
    }
    for (const int64_t limit : {int64_t{97 + 55188 * 19}, int64_t{97 + 60000 * 19 + 7},
                                int64_t{97 + 139999 * 19}}) {
      FaultPlan plan;
      plan.limit = limit;
      list.push_back(plan);
    }
    return list;
  }();
  for (const FaultPlan& plan : plans) {
    std::string bytes[2];
    std::string failures[2];
    for (const bool together : {false, true}) {
      auto disk = std::make_shared<FakeDisk>();
      {
        TMyDBF writer("out.dbf", Today20110305, FaultyOpener(disk, plan));
        writer.Fields.Add("NAME", 'C', 10);
        writer.Fields.Add("BORN", 'D', 8);
        try {
          writer.WriteStructure();
          if (together) {
            writer.AppendEncodedRecords(records);
          } else {
            for (size_t at = 0; at < records.size(); at += 19)
              writer.AppendEncodedRecord(std::string_view(records).substr(at, 19));
          }
          writer.Close();
        } catch (const EWriteError&) {
          failures[together] = "EWriteError";
          try {
            writer.Close();
          } catch (const EWriteError&) {
          }
        }
      }
      bytes[together] = disk->bytes;
    }
    const std::string what = plan.limit >= 0 ? "limit " + std::to_string(plan.limit)
                             : plan.failingWrites.empty()
                                 ? std::string("no failure")
                                 : "write " + std::to_string(plan.failingWrites[0]);
    EXPECT_EQ(failures[1], failures[0]) << what;
    EXPECT_TRUE(bytes[1] == bytes[0]) << what;
    if (plan.failingWrites.empty() && plan.limit < 0) {
      EXPECT_EQ(failures[0], "");
      EXPECT_EQ(bytes[1].size(), 97u + 140000 * 19 + 1);
      EXPECT_EQ(bytes[1].substr(4, 4), Hex("e0220200"));  // 140,000
    } else {
      EXPECT_EQ(failures[0], "EWriteError") << what;
    }
  }
}

}  // namespace
}  // namespace velkorin
