// Files for today's readers: the code-page mark in the header (--mark-codepage) and the dBASE
// way of writing what is empty (--blank-fill), byte for byte.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ConversionTest.h"
#include "RunProgram.h"

namespace velkorin::test {
namespace {

// Runs the converter on small CSV inputs and compares its console text and the bytes of the table
// it writes with exact expectations. Each test writes its own input before a run, then takes the
// result from the output file. The byte checks split the table into the header, the records from a
// fixed offset and the closing 1a byte. The size is asserted first, because substr throws when the
// offset lies past the end.
class ReaderFriendly : public ConversionTest {};

TEST_F(ReaderFriendly, MarkCodepageNamesTheOemCodePage) {
  struct Case {
    // The OEM page, second in the pair, decides the byte: 1252,850 gives 02 and 1252,437 gives 01.
    // Without the option, the setting alone leaves 00.
    std::string setting;  // VELKORIN_CODEPAGES, empty for the default
    std::vector<std::string> options;
    std::string byte29;
  } cases[] = {
      {"", {}, "00"},
      {"", {"--mark-codepage"}, "65"},
#ifndef _WIN32  // the Windows build uses the system's own pair
      {"1252,850", {"--mark-codepage"}, "02"},
      {"1250,852", {"--mark-codepage"}, "64"},
      {"1253,737", {"--mark-codepage"}, "6a"},
      {"1251,1251", {"--mark-codepage"}, "c9"},
      {"1252,437", {"--mark-codepage"}, "01"},
      {"1252,850", {}, "00"},
#endif
  };
  Write("in.csv", "Name;Born\nAnn;20110201\n");
  Write("s.csv", kNameBorn);
  for (const Case& c : cases) {
    std::vector<std::string> args = c.options;
    args.insert(args.end(), {"in.csv", "out.dbf", "s.csv"});
    RunOptions options;
    if (!c.setting.empty()) options.environment = {"VELKORIN_CODEPAGES=" + c.setting};
    RunResult r = Run(args, options);
    EXPECT_EQ(r.out, Success(1)) << c.setting;
    const std::string bytes = Dbf();
    // A 32-byte header, two 32-byte field descriptors and one terminator make 97. The record is
    // 14: the deletion flag, 5 bytes of name and 8 of date. Both lengths stand low byte first in
    // the header, as 6100 and 0e00.
    ASSERT_EQ(bytes.size(), 97u + 14 + 1) << c.setting;
    EXPECT_EQ(bytes.substr(0, 32), Hex("03 000000 01000000 6100 0e00 0000000000000000 0000000000000000 00") +
                                       Hex(c.byte29) + Hex("0000"))
        << c.setting;
    // The mark leaves the records alone: Ann is still padded with zero bytes, with or without the
    // option.
    EXPECT_EQ(bytes.substr(97), Hex("20 416e6e0000 3230313130323031 1a")) << c.setting;
  }
}

TEST_F(ReaderFriendly, BlankFillWritesWhatIsEmptyAsBlanks) {
  // NAME C5, BORN D, a VIRTUAL date nobody feeds, and N and L fields that blanks do not change.
  const std::string structure =
      "NameCSV;NameDBF;Type;Size;Convert\n"
      "Name;NAME;C;5;\nBorn;BORN;D;8;\nJoined;JOINED;D;8;VIRTUAL\nSum;SUM;N;4;\nPaid;PAID;L;1;\n";
  const std::string input =
      "Name;Born;Sum;Paid\n"
      "Ann;01.02.2011;12;y\n"
      "Bo;;;\n"
      "Cid;31.02.2011;x;maybe\n"
      "Dee;  ;1;0\n";
  const std::string header = "Reading structure description\n" + Opening() +
                             "***Warning: Field not found in input CSV file: Joined\n"
                             "Reading file...\n";
  RunResult r = Convert(input, structure);
  // Without the option an invalid date appears only in the closing summary; the second run also
  // gives it a warning of its own.
  EXPECT_EQ(r.out, header +
                       "***Warning: Line [4] Field SUM: not a number: x\n"
                       "***Warning: Line [4] Field PAID: not a logical value: maybe\n"
                       "***Warning: Field BORN: 1 value not a date, written as 19000000 (first at line 4)\n"
                       "***Warning: Field SUM: 1 value not a number, written as blanks (first at line 4)\n"
                       "***Warning: Field PAID: 1 value not a logical value, written as ? (first at line 4)\n"
                       "Processed total: 4\nFinished\n");
  std::string bytes = Dbf();
  // Five fields put the records at 32 * 5 + 33 = 193, and each takes 1 + 5 + 8 + 8 + 4 + 1 = 27
  // bytes.
  ASSERT_EQ(bytes.size(), 32u * 5 + 33 + 4 * 27 + 1);
  // Empty and invalid dates both become the text 19000000, while the unfed VIRTUAL date stays
  // eight zero bytes.
  EXPECT_EQ(bytes.substr(193), Hex("20 416e6e0000 3230313130323031 0000000000000000 20203132 54"
                                   "20 426f000000 3139303030303030 0000000000000000 20202020 3f"
                                   "20 4369640000 3139303030303030 0000000000000000 20202020 3f"
                                   "20 4465650000 3139303030303030 0000000000000000 20202031 46 1a"));

  Write("in.csv", input);
  // Must follow the Convert call above, since s.csv is not written again here.
  r = Run({"in.csv", "out.dbf", "s.csv", "--blank-fill"});
  EXPECT_EQ(r.out, header +
                       "***Warning: Line [4] Field BORN: not a date: 31.02.2011\n"
                       "***Warning: Line [4] Field SUM: not a number: x\n"
                       "***Warning: Line [4] Field PAID: not a logical value: maybe\n"
                       "***Warning: Field BORN: 1 value not a date, written as blanks (first at line 4)\n"
                       "***Warning: Field SUM: 1 value not a number, written as blanks (first at line 4)\n"
                       "***Warning: Field PAID: 1 value not a logical value, written as ? (first at line 4)\n"
                       "Processed total: 4\nFinished\n");
  bytes = Dbf();
  ASSERT_EQ(bytes.size(), 32u * 5 + 33 + 4 * 27 + 1);
  // Only the padding of NAME and the dates without a value differ from the first run; SUM and PAID
  // keep their bytes.
  EXPECT_EQ(bytes.substr(193), Hex("20 416e6e2020 3230313130323031 2020202020202020 20203132 54"
                                   "20 426f202020 2020202020202020 2020202020202020 20202020 3f"
                                   "20 4369642020 2020202020202020 2020202020202020 20202020 3f"
                                   "20 4465652020 2020202020202020 2020202020202020 20202031 46 1a"));
}

#ifndef _WIN32
TEST_F(ReaderFriendly, AnOemCodePageWithoutAnIdFailsBeforeAnyFile) {
  Write("in.csv", "Name;Born\nAnn;20110201\n");
  Write("s.csv", kNameBorn);
  // An earlier table under the output name shows whether the failing run touched it.
  Write("out.dbf", "old");
  RunResult r = Run({"--mark-codepage", "in.csv", "out.dbf", "s.csv"},
                    WithEnvironment({"VELKORIN_CODEPAGES=1251,855"}));
  EXPECT_EQ(r.out, ErrorLine("Exception", "No language driver id for code page 855"));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(Read("out.dbf"), "old");
}
#endif

}  // namespace
}  // namespace velkorin::test
