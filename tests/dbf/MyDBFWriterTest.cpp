// The writer's files byte for byte: header, descriptors, records, end-of-file byte and limits.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "TestSupport.h"
#include "dbf/DbfTestSupport.h"
#include "dbf/MyDBFLite.h"

namespace velkorin {
namespace {

using namespace std::string_literals;
using test::Bytes;
using test::ExpectError;
using test::ReadFile;
using test::TempDir;
using test::Today20110305;
using test::Values;

// Built from a count and a character because a plain C string literal would end at its first zero
// byte.
std::string Zeros(size_t count) { return std::string(count, '\0'); }

// Date handed out by SetToday. A plain function captures nothing, so a test that needs another day
// passes it through this global, and must assign it before it constructs the writer.
platform::Date g_today;
platform::Date SetToday() { return g_today; }

// Releasing an untouched writer still leaves 33 bytes: a 32-byte header and the end byte 0x1A. The
// record length is 0 here, whereas a written structure without fields has 1, for the mark that
// opens a record.
TEST(MyDBFWriterTest, ReleasedWithoutStructure) {
  TempDir dir;
  const std::string path = dir.File("out.dbf");
  { TMyDBF writer(path, Today20110305); }
  // The second byte is the year less 1900, so 2011 gives 111 = 0x6F; month and day follow. Counts
  // and lengths are little-endian.
  EXPECT_EQ(Bytes({0x03, 0x6F, 0x03, 0x05, 0x00, 0x00, 0x00, 0x00, 0x21, 0x00, 0x00, 0x00}) +
                Zeros(20) + Bytes({0x1A}),
            ReadFile(path));
}

#ifndef _WIN32  // reads the file while the writer holds it, which Windows' exclusive hold forbids
// Reading before Close shows that WriteStructure itself brings the structure to the file. Close
// then adds the end byte and leaves the earlier bytes as they were, since the count is still 0.
TEST(MyDBFWriterTest, EmptyStructure) {
  TempDir dir;
  const std::string path = dir.File("out.dbf");
  const std::string structure =
      Bytes({0x03, 0x6F, 0x03, 0x05, 0x00, 0x00, 0x00, 0x00, 0x21, 0x00, 0x01, 0x00}) + Zeros(20) +
      Bytes({0x0D});
  TMyDBF writer(path, Today20110305);
  writer.WriteStructure();
  // 32 header bytes plus the 0x0D that ends the descriptor list.
  EXPECT_EQ(33, writer.Stream()->Position());
  EXPECT_EQ(structure, ReadFile(path));
  writer.Close();
  EXPECT_EQ(structure + Bytes({0x1A}), ReadFile(path));
}
#endif

TEST(MyDBFWriterTest, NameAndBornFile) {
  TempDir dir;
  const std::string path = dir.File("out.dbf");
  {
    // The writer lives in an inner scope because its release puts the final record count in the
    // header and appends 0x1A. Reading the file inside the scope could miss both.
    TMyDBF writer(path, Today20110305);
    writer.Fields.Add("NAME", 'C', 10);
    writer.Fields.Add("BORN", 'D', 8);
    writer.WriteStructure();
    // 32 header bytes + 2 descriptors of 32 + the 0x0D = 97, which is also where the first record
    // starts.
    EXPECT_EQ(97, writer.Stream()->Position());
    writer.AppendRecord(Values({{"Smith", 0}, {"01.02.2011", 1}}), false);
    writer.AppendRecord(Values({{"ABCDEFGHIJKLMN", 0}}), false);  // cut; the date stays unset
    // Tag -1 belongs to no field and is skipped without an error. When a tag comes twice the later
    // value wins, so the record holds "second" and 20111231.
    writer.AppendRecord(Values({{"X", -1}, {"first", 0}, {"02.02.2011", 1}, {"second", 0},
                                {"31.12.2011", 1}, {"zz", -1}}),
                        false);
    // A record without values is still written at full length, 0x20 and 18 fill bytes, and still
    // counts.
    writer.AppendRecord(Values({}), false);
    EXPECT_EQ(4, writer.RecordCount());
  }
  // The whole file is 97 + 4 x 19 + 1 = 174 bytes. In a descriptor the name takes 11 bytes, then
  // come the type, a four-byte displacement, the length and the decimals, padded to 32.
  // Displacements start at 1 because byte 0 of a record is its mark: BORN lies at 1 + 10 = 11.
  const std::string expected =
      // header: 4 records, header length 97, record length 19
      Bytes({0x03, 0x6F, 0x03, 0x05, 0x04, 0x00, 0x00, 0x00, 0x61, 0x00, 0x13, 0x00}) + Zeros(20) +
      // NAME, C, displacement 1, length 10
      Bytes({0x4E, 0x41, 0x4D, 0x45, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x43,
             0x01, 0x00, 0x00, 0x00, 0x0A, 0x00}) + Zeros(14) +
      // BORN, D, displacement 11, length 8
      Bytes({0x42, 0x4F, 0x52, 0x4E, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x44,
             0x0B, 0x00, 0x00, 0x00, 0x08, 0x00}) + Zeros(14) +
      Bytes({0x0D}) +
      Bytes({0x20, 0x53, 0x6D, 0x69, 0x74, 0x68, 0x00, 0x00, 0x00, 0x00, 0x00,
             0x32, 0x30, 0x31, 0x31, 0x30, 0x32, 0x30, 0x31}) +
      Bytes({0x20, 0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4A,
             0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}) +
      Bytes({0x20, 0x73, 0x65, 0x63, 0x6F, 0x6E, 0x64, 0x00, 0x00, 0x00, 0x00,
             0x32, 0x30, 0x31, 0x31, 0x31, 0x32, 0x33, 0x31}) +
      Bytes({0x20}) + Zeros(18) + Bytes({0x1A});
  EXPECT_EQ(expected, ReadFile(path));
}

// A shorter value after a longer one for the same field leaves nothing of the longer; a fill
// chosen after the structure was written holds for the records that follow.
TEST(MyDBFWriterTest, TextGivenTwiceAndFillChangedLate) {
  TempDir dir;
  const std::string path = dir.File("out.dbf");
  {
    TMyDBF writer(path, Today20110305);
    writer.Fields.Add("NAME", 'C', 6);
    writer.Fields.Add("CITY", 'C', 3);
    writer.WriteStructure();
    // Both values go to NAME. "ab" must clear the four bytes that "longer" had beyond it, and CITY
    // gets nothing but fill.
    writer.AppendRecord(Values({{"longer", 0}, {"ab", 0}}), false);
    // The fill is not part of the structure, so no second WriteStructure is needed. The record
    // already appended keeps its zero bytes.
    writer.EmptyFill = TEmptyFill::Blanks;
    writer.AppendRecord(Values({{"abcdef", 0}, {"x", 0}, {"Y", 1}}), false);
    writer.AppendRecord(Values({{"q", 0}}), false);
  }
  const std::string records = ReadFile(path).substr(97);
  // One row per record of 1 + 6 + 3 = 10 bytes. Blanks both pad short text ("x" and five blanks)
  // and fill a field without a value, as CITY in the last row.
  EXPECT_EQ(Bytes({0x20, 0x61, 0x62, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                   0x20, 0x78, 0x20, 0x20, 0x20, 0x20, 0x20, 0x59, 0x20, 0x20,
                   0x20, 0x71, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x1A}),
            records);
}

// The places of the values are remembered from record to record: other tags, a tag given
// twice, a field added after the structure and a tag beyond the fields each still count.
TEST(MyDBFWriterTest, TagsChangingFromRecordToRecord) {
  TempDir dir;
  const std::string path = dir.File("out.dbf");
  {
    TMyDBF writer(path, Today20110305);
    writer.Fields.Add("A", 'C', 2);
    writer.Fields.Add("B", 'C', 2);
    writer.WriteStructure();
    writer.AppendRecord(Values({{"a", 0}, {"b", 1}}), false);
    // Same number of values as the record before, but both for tag 0. Reusing the earlier places
    // unchecked would put "z" in B; it belongs in A, over "xy", with B left empty.
    writer.AppendRecord(Values({{"xy", 0}, {"z", 0}}), false);
    writer.AppendRecord(Values({{"p", 1}, {"q", -1}, {"r", 0}}), false);
    writer.AppendRecord(Values({{"s", 1}}), false);
    // The record layout stays that of the last WriteStructure, so records keep their 5 bytes. Tag
    // 2 is now a valid index and raises no error, but "t" gets no bytes in the file.
    writer.Fields.Add("C", 'C', 1);
    writer.AppendRecord(Values({{"t", 2}, {"u", 0}}), false);
    // With three fields the highest tag is 2. The refused record leaves no row in the file, and
    // its "v" must not show up in the next record, whose A is expected empty.
    ExpectError([&] { writer.AppendRecord(Values({{"v", 0}, {"w", 3}}), false); }, "EListError",
                "List index out of bounds (3)");
    writer.AppendRecord(Values({{"xy", 1}, {"z", 1}}), false);
  }
  EXPECT_EQ(Bytes({0x20, 0x61, 0x00, 0x62, 0x00,  //
                   0x20, 0x7A, 0x00, 0x00, 0x00,  //
                   0x20, 0x72, 0x00, 0x70, 0x00,  //
                   0x20, 0x00, 0x00, 0x73, 0x00,  //
                   0x20, 0x75, 0x00, 0x00, 0x00,  //
                   0x20, 0x00, 0x00, 0x7A, 0x00, 0x1A}),
            ReadFile(path).substr(97));
}

TEST(MyDBFWriterTest, WidthsCaseAndEmptyFields) {
  TempDir dir;
  const std::string path = dir.File("out.dbf");
  // Set before the writer exists, as SetToday returns whatever the global holds when it is called.
  // Year 2000 gives the byte 100 = 0x64.
  g_today = {2000, 1, 1};
  {
    TMyDBF writer(path, SetToday);
    writer.Fields.Add("Code", 'C', 3);
    // A date field is 8 wide whatever size is asked for, so 250 becomes 0x08 in the descriptor.
    writer.Fields.Add("Day", 'D', 250);
    // A field of width 0 has a descriptor but no room in the record: x and Tail share displacement
    // 1 + 3 + 8 = 12, and the value given for x disappears.
    writer.Fields.Add("x", 'C', 0);
    writer.Fields.Add("Tail", 'C', 2);
    writer.WriteStructure();
    // The values come out of field order on purpose; the tag alone decides the place. "TAILX" is
    // cut to "TA" and "AB" is padded with one zero byte, in a record of 1 + 3 + 8 + 0 + 2 = 14
    // bytes.
    writer.AppendRecord(Values({{"TAILX", 3}, {"AB", 0}, {"ignored", 2}, {"01.02.2011", 1}}), false);
  }
  const std::string expected =
      Bytes({0x03, 0x64, 0x01, 0x01, 0x01, 0x00, 0x00, 0x00, 0xA1, 0x00, 0x0E, 0x00}) + Zeros(20) +
      Bytes({0x43, 0x6F, 0x64, 0x65, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x43,
             0x01, 0x00, 0x00, 0x00, 0x03, 0x00}) + Zeros(14) +
      Bytes({0x44, 0x61, 0x79, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x44,
             0x04, 0x00, 0x00, 0x00, 0x08, 0x00}) + Zeros(14) +
      Bytes({0x78, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x43,
             0x0C, 0x00, 0x00, 0x00, 0x00, 0x00}) + Zeros(14) +
      Bytes({0x54, 0x61, 0x69, 0x6C, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x43,
             0x0C, 0x00, 0x00, 0x00, 0x02, 0x00}) + Zeros(14) +
      Bytes({0x0D}) +
      Bytes({0x20, 0x41, 0x42, 0x00, 0x32, 0x30, 0x31, 0x31, 0x30, 0x32, 0x30, 0x31, 0x54, 0x41}) +
      Bytes({0x1A});
  EXPECT_EQ(expected, ReadFile(path));
}

// The notes of the last record as "tag:problem:value" entries, joined by "|".
std::string NotesOf(const TMyDBF& writer) {
  std::string out;
  // Notes are joined in the order the writer holds them, without sorting, so the expected strings
  // also check that order. No notes give an empty string.
  for (const TValueNote& note : writer.Notes) {
    if (!out.empty()) out += "|";
    out += std::to_string(note.tag) + ":" + std::string(ValueProblemText(note.problem)) + ":" +
           std::string(note.value);
  }
  return out;
}

// Checks the notes after each append, since the next one replaces them, and the bytes once the
// writer is released. A value that cannot be stored is noted and its field gets a substitute; the
// record is written all the same.
TEST(MyDBFWriterTest, NumericAndLogicalFieldsAndTheirNotes) {
  TempDir dir;
  const std::string path = dir.File("out.dbf");
  {
    TMyDBF writer(path, Today20110305);
    writer.Fields.Add("NAME", 'C', 3);
    writer.Fields.Add("AMOUNT", 'N', 8, 2);
    writer.Fields.Add("PAID", 'L', 5);
    writer.Fields.Add("COUNT", 'N', 3);
    writer.WriteStructure();

    // "1 234,5" loses its space, takes the comma as decimal point and is padded to two decimals: "
    // 1234.50" in 8 bytes, right-aligned.
    const TTaggedList stored = Values({{"Ann", 0}, {"1 234,5", 1}, {"\xA4\xA0", 2}, {"7", 3}});
    writer.AppendRecord(stored, false);
    EXPECT_EQ("", NotesOf(writer));

    // Empty fields differ by type: fill bytes for C, blanks for N and "?" for L. Leaving a field
    // out is not a problem to note.
    writer.AppendRecord(Values({}), false);  // every field empty
    EXPECT_EQ("", NotesOf(writer));

    // Notes come in field order, whatever the order of the values.
    const TTaggedList problems = Values({{"1000", 3}, {"maybe", 2}, {"abc", 1}, {"x", -1}});
    // "abc" leaves blanks and "maybe" leaves "?", as if no value had been given, but "1000" in a
    // width of 3 becomes "***". The value with tag -1 gets no note.
    writer.AppendRecord(problems, false);
    EXPECT_EQ("1:not a number:abc|2:not a logical value:maybe|3:number too wide:1000",
              NotesOf(writer));

    // A later value for the same field replaces the earlier one and its note.
    const TTaggedList replaced = Values({{"bad", 1}, {"5", 1}, {"7", 3}, {"oops", 3}});
    // It works both ways: "5" clears the note of "bad" and is stored as 5.00, while "oops"
    // discards the good "7" and leaves COUNT blank.
    writer.AppendRecord(replaced, false);
    EXPECT_EQ("3:not a number:oops", NotesOf(writer));

    // Repeating the first record also shows that the stars and blanks of the records between leave
    // no trace in its bytes.
    writer.AppendRecord(stored, false);
    EXPECT_EQ("", NotesOf(writer));  // emptied by every record
  }
  const std::string expected =
      // header: 5 records, header length 161, record length 16
      Bytes({0x03, 0x6F, 0x03, 0x05, 0x05, 0x00, 0x00, 0x00, 0xA1, 0x00, 0x10, 0x00}) + Zeros(20) +
      // NAME, C, displacement 1, length 3, no decimals
      Bytes({0x4E, 0x41, 0x4D, 0x45, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x43,
             0x01, 0x00, 0x00, 0x00, 0x03, 0x00}) + Zeros(14) +
      // AMOUNT, N, displacement 4, length 8, 2 decimals
      Bytes({0x41, 0x4D, 0x4F, 0x55, 0x4E, 0x54, 0x00, 0x00, 0x00, 0x00, 0x00, 0x4E,
             0x04, 0x00, 0x00, 0x00, 0x08, 0x02}) + Zeros(14) +
      // PAID, L, displacement 12, length 1 whatever the size
      Bytes({0x50, 0x41, 0x49, 0x44, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x4C,
             0x0C, 0x00, 0x00, 0x00, 0x01, 0x00}) + Zeros(14) +
      // COUNT, N, displacement 13, length 3, no decimals
      Bytes({0x43, 0x4F, 0x55, 0x4E, 0x54, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x4E,
             0x0D, 0x00, 0x00, 0x00, 0x03, 0x00}) + Zeros(14) +
      Bytes({0x0D}) +
      " Ann 1234.50T  7"s +
      Bytes({0x20, 0x00, 0x00, 0x00}) + "        ?   "s +
      Bytes({0x20, 0x00, 0x00, 0x00}) + "        ?***"s +
      Bytes({0x20, 0x00, 0x00, 0x00}) + "    5.00?   "s +
      " Ann 1234.50T  7"s + Bytes({0x1A});
  EXPECT_EQ(expected, ReadFile(path));
}

// The year has one byte, counted from 1900: 1999 gives 99 = 0x63, and 2155 gives 255, the last
// year that fits.
TEST(MyDBFWriterTest, HeaderDateBytes) {
  struct {
    platform::Date today;
    std::string bytes;
  } const cases[] = {
      {{2011, 3, 5}, Bytes({0x6F, 0x03, 0x05})},
      {{2000, 1, 1}, Bytes({0x64, 0x01, 0x01})},
      {{1999, 12, 31}, Bytes({0x63, 0x0C, 0x1F})},
      {{2155, 7, 9}, Bytes({0xFF, 0x07, 0x09})},
  };
  for (const auto& c : cases) {
    TempDir dir;
    const std::string path = dir.File("out.dbf");
    // No structure or record is needed here, because releasing the writer is enough to write the
    // header with its date.
    g_today = c.today;
    { TMyDBF writer(path, SetToday); }
    EXPECT_EQ(c.bytes, ReadFile(path).substr(1, 3)) << c.today.Year;
  }
}

#ifndef _WIN32  // reads the file while the writer holds it, which Windows' exclusive hold forbids
// The count in the file is brought up to date by an append with true, by WriteHeader and by the
// release, but not by an append with false.
TEST(MyDBFWriterTest, RecordCountAfterFlushHeaderAndRelease) {
  TempDir dir;
  const std::string path = dir.File("out.dbf");
  {
    TMyDBF writer(path, Today20110305);
    writer.Fields.Add("A", 'C', 1);
    writer.WriteStructure();
    // With one field of width 1 the header takes 32 + 32 + 1 = 65 bytes and a record 2, so the
    // file must hold 67 at once.
    writer.AppendRecord(Values({{"x", 0}}), true);
    std::string file = ReadFile(path);
    EXPECT_EQ(67u, file.size());
    EXPECT_EQ(Bytes({0x01, 0x00, 0x00, 0x00}), file.substr(4, 4));

    writer.AppendRecord(Values({{"y", 0}}), false);
    writer.AppendRecord(Values({{"z", 0}}), false);
    EXPECT_EQ(Bytes({0x01, 0x00, 0x00, 0x00}), ReadFile(path).substr(4, 4));  // lags until a rewrite
    // Brings the count to 3 and the file to 65 + 3 x 2 = 71 bytes. The true argument returns the
    // stream to the end of the records, so the next append does not land on the descriptors.
    writer.WriteHeader(true);
    file = ReadFile(path);
    EXPECT_EQ(71u, file.size());
    EXPECT_EQ(Bytes({0x03, 0x00, 0x00, 0x00}), file.substr(4, 4));
    writer.AppendRecord(Values({{"w", 0}}), false);  // appended where the records end
  }
  const std::string file = ReadFile(path);
  EXPECT_EQ(Bytes({0x04, 0x00, 0x00, 0x00}), file.substr(4, 4));
  // Offset 64 is the 0x0D, the last byte before the records. The four records follow without a
  // gap, so the header rewrites moved nothing.
  EXPECT_EQ(Bytes({0x0D, 0x20, 0x78, 0x20, 0x79, 0x20, 0x7A, 0x20, 0x77, 0x1A}), file.substr(64));
}
#endif

// WriteHeader(true) goes back to the end of the data, 65 with one field, while false leaves the
// stream just behind the 32 header bytes. On an empty file both give 32.
TEST(MyDBFWriterTest, HeaderRewritePositions) {
  TempDir dir;
  TMyDBF writer(dir.File("out.dbf"), Today20110305);
  writer.WriteHeader(true);  // nothing to return to on an empty file
  EXPECT_EQ(32, writer.Stream()->Position());
  writer.Fields.Add("A", 'C', 4);
  writer.WriteStructure();
  writer.WriteHeader(true);
  EXPECT_EQ(65, writer.Stream()->Position());
  writer.WriteHeader(false);
  EXPECT_EQ(32, writer.Stream()->Position());
}

// WriteStructure may be repeated while fields are still being added. The rewrites grow from 65 to
// 97 to 129 bytes, and each must replace the one before for the files to match.
TEST(MyDBFWriterTest, StructureAfterEachAddEqualsOneAtTheEnd) {
  TempDir dir;
  auto build = [&](const std::string& name, bool afterEach) {
    const std::string path = dir.File(name);
    TMyDBF writer(path, Today20110305);
    const struct {
      const char* name;
      char type;
      uint8_t size;
    } fields[] = {{"LONGERNAME", 'C', 200}, {"D", 'D', 3}, {"E", 'C', 1}};
    for (const auto& f : fields) {
      writer.Fields.Add(f.name, f.type, f.size);
      if (afterEach) writer.WriteStructure();
    }
    if (!afterEach) writer.WriteStructure();
    writer.AppendRecord(Values({{"v", 0}, {"20240229", 1}, {"e", 2}}), false);
    // The writer is still in scope when the return value is built, so it has to be closed first
    // for the file to be complete.
    writer.Close();
    return ReadFile(path);
  };
  EXPECT_EQ(build("once.dbf", false), build("each.dbf", true));
}

#ifndef _WIN32  // reads the file while the writer holds it, which Windows' exclusive hold forbids
// The old content goes as soon as the writer is constructed, and no header takes its place until
// something is written.
TEST(MyDBFWriterTest, ConstructionTruncatesAnExistingFile) {
  TempDir dir;
  const std::string path = dir.File("out.dbf");
  test::WriteFile(path, "an older and longer file content");
  TMyDBF writer(path, Today20110305);
  EXPECT_EQ("", ReadFile(path));
}
#endif

TEST(MyDBFWriterTest, UnableToCreate) {
  TempDir dir;
  // Two ways to fail, a directory that does not exist and a path that is itself a directory, must
  // give the same error.
  for (const std::string& path : {dir.File("missing/out.dbf"), dir.Path().string()}) {
    ExpectError([&] { TMyDBF writer(path, Today20110305); }, "Exception",
                "Unable to create DBF file");
  }
}

TEST(MyDBFWriterTest, RecordsWithoutStructureAreRefused) {
  TempDir dir;
  const std::string path = dir.File("out.dbf");
  {
    TMyDBF writer(path, Today20110305);
    ExpectError([&] { writer.AppendRecord(Values({}), false); }, "Exception", "No fields defined");
    writer.Fields.Add("A", 'C', 1);  // defined but never written
    // Adding a field is not enough; WriteStructure has to run before the first record. The refused
    // appends do not count.
    ExpectError([&] { writer.AppendRecord(Values({{"x", 0}}), true); }, "Exception",
                "No fields defined");
    EXPECT_EQ(0, writer.RecordCount());
  }
  // Same bytes as for a writer without any field: the lengths in the header come from the last
  // written structure, not from the current field list.
  EXPECT_EQ(Bytes({0x03, 0x6F, 0x03, 0x05, 0x00, 0x00, 0x00, 0x00, 0x21, 0x00, 0x00, 0x00}) +
                Zeros(20) + Bytes({0x1A}),
            ReadFile(path));
}

#ifndef _WIN32  // reads the file while the writer holds it, which Windows' exclusive hold forbids
TEST(MyDBFWriterTest, TagBeyondTheFieldsFailsAfterTheRecordsReachTheFile) {
  TempDir dir;
  const std::string path = dir.File("out.dbf");
  TMyDBF writer(path, Today20110305);
  writer.Fields.Add("A", 'C', 1);
  writer.Fields.Add("B", 'D', 8);
  writer.WriteStructure();  // header 97, record 10
  writer.AppendRecord(Values({{"x", 0}}), false);
  // The tag is refused while "x" may still be waiting to be written. The failing call must neither
  // lose that record nor add its own "y".
  ExpectError([&] { writer.AppendRecord(Values({{"y", 0}, {"z", 2}}), false); }, "EListError",
              "List index out of bounds (2)");
  ExpectError([&] { writer.AppendRecord(Values({{"z", 7}}), false); }, "EListError",
              "List index out of bounds (7)");
  EXPECT_EQ(1, writer.RecordCount());
  // 97 + 10: the earlier record is in the file although its append did not ask for a flush and the
  // writer is still open.
  EXPECT_EQ(107u, ReadFile(path).size());
  writer.Close();
  const std::string file = ReadFile(path);
  EXPECT_EQ(108u, file.size());
  EXPECT_EQ(Bytes({0x01, 0x00, 0x00, 0x00}), file.substr(4, 4));
  EXPECT_EQ(Bytes({0x20, 0x78, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x1A}),
            file.substr(97));
}
#endif

#ifndef _WIN32  // reads the file while the writer holds it, which Windows' exclusive hold forbids
TEST(MyDBFWriterTest, FieldCountLimit) {
  TempDir dir;
  const std::string path = dir.File("out.dbf");
  TMyDBF writer(path, Today20110305);
  // Width 0 keeps the record length at 1, so the header length alone meets its limit: 32 + 2046 x
  // 32 + 1 = 65,505 = 0xFFE1. One more field makes 65,537, too much for its two bytes.
  for (int i = 0; i < 2046; ++i) writer.Fields.Add("F" + std::to_string(i), 'C', 0);
  writer.WriteStructure();
  const std::string accepted = ReadFile(path);
  ASSERT_EQ(65505u, accepted.size());
  EXPECT_EQ(Bytes({0xE1, 0xFF, 0x01, 0x00}), accepted.substr(8, 4));

  writer.Fields.Add("F2046", 'C', 0);
  ExpectError([&] { writer.WriteStructure(); }, "Exception", "Too many fields or record too long");
  // The limit is checked before anything is written, so the structure accepted earlier stays
  // whole.
  EXPECT_EQ(accepted, ReadFile(path));
}
#endif

#ifndef _WIN32  // reads the file while the writer holds it, which Windows' exclusive hold forbids
TEST(MyDBFWriterTest, RecordLengthLimit) {
  TempDir dir;
  const std::string path = dir.File("out.dbf");
  {
    TMyDBF writer(path, Today20110305);
    for (int i = 0; i < 256; ++i) writer.Fields.Add("F" + std::to_string(i), 'C', 255);
    writer.Fields.Add("LAST", 'C', 254);  // 1 + 256 x 255 + 254 = 65,535
    writer.WriteStructure();
    // The header length is 32 + 257 x 32 + 1 = 8257 = 0x2041, and the record length fills its two
    // bytes as 0xFFFF.
    EXPECT_EQ(Bytes({0x41, 0x20, 0xFF, 0xFF}), ReadFile(path).substr(8, 4));
    writer.AppendRecord(Values({{"first", 0}, {"last", 256}}), true);
  }
  const std::string file = ReadFile(path);
  ASSERT_EQ(8257u + 65535u + 1u, file.size());
  EXPECT_EQ(" first\0"s, file.substr(8257, 7));
  // The last field starts 254 bytes before the end of the record: 4 bytes of text, 250 of fill,
  // then the end byte of the file.
  EXPECT_EQ("last"s + Zeros(250) + Bytes({0x1A}), file.substr(8257 + 65535 - 254));

  const std::string refusedPath = dir.File("refused.dbf");
  TMyDBF refused(refusedPath, Today20110305);
  // 1 + 257 x 255 = 65,536, one more than fits. The refusal leaves the file empty, without even a
  // header.
  for (int i = 0; i < 257; ++i) refused.Fields.Add("F" + std::to_string(i), 'C', 255);
  ExpectError([&] { refused.WriteStructure(); }, "Exception", "Too many fields or record too long");
  EXPECT_EQ("", ReadFile(refusedPath));
}
#endif

#ifndef _WIN32  // reads the file while the writer holds it, which Windows' exclusive hold forbids
TEST(MyDBFWriterTest, RecordBeyondTheBufferIsRefusedBeforeWriting) {
  TempDir dir;
  const std::string path = dir.File("out.dbf");
  TMyDBF writer(path, Today20110305);
  writer.Fields.Add("A", 'C', 1);
  writer.WriteStructure();
  TMyDBFTestAccess::SetRecordSize(writer, 65536);  // only reachable by going round WriteStructure
  ExpectError([&] { writer.AppendRecord(Values({{"x", 0}}), true); }, "Exception",
              "Critical! Internal buffer is too small!");
  EXPECT_EQ(0, writer.RecordCount());
  // 32 + 32 + 1 bytes, the structure alone. The check comes before any byte of the record is
  // written, even with a flush requested.
  EXPECT_EQ(65u, ReadFile(path).size());
}
#endif

TEST(MyDBFWriterTest, RecordCountStopsAtItsSignedLimit) {
  TempDir dir;
  const std::string path = dir.File("out.dbf");
  {
    TMyDBF writer(path, Today20110305);
    writer.Fields.Add("A", 'C', 1);
    writer.WriteStructure();
    // Sets the count one below the largest signed 32-bit value, so a single real record reaches
    // the limit. The next must be refused, since one more would overflow the count.
    TMyDBFTestAccess::SetRecordCount(writer, 2147483646);
    writer.AppendRecord(Values({{"x", 0}}), false);
    ExpectError([&] { writer.AppendRecord(Values({{"y", 0}}), false); }, "Exception",
                "Too many records");
    EXPECT_EQ(2147483647, writer.RecordCount());
  }
  const std::string file = ReadFile(path);
  EXPECT_EQ(Bytes({0xFF, 0xFF, 0xFF, 0x7F}), file.substr(4, 4));
  // The end byte follows the one record really written, not a place worked out from the count, and
  // the refused "y" left nothing behind.
  EXPECT_EQ(Bytes({0x0D, 0x20, 0x78, 0x1A}), file.substr(64));
}

}  // namespace
}  // namespace velkorin
