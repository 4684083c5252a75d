// Options and input encodings: UTF-8 and OEM input, told by a mark, by the input itself or by
// --input-encoding, for the CSV and the structure description; option errors; the help text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ConversionTest.h"
#include "RunProgram.h"

namespace velkorin::test {
namespace {

// Runs the converter on small CSV and structure pairs in UTF-8, cp1251 and cp866, then compares
// the console text and the DBF bytes with fixed expectations. Most tests write both inputs, run
// the program, check the output built by Opened and then the bytes cut out by OneFieldRecords.
// Those bytes depend on the one-field layout that Structure describes, so a change to the field
// count or width there shifts the expected records too. The option tests also check which
// arguments are refused and that a refused run leaves an existing output file alone.
class InputEncoding : public ConversionTest {
 protected:
  // The encoding line comes straight after the opening line and brings its own line feed. For ANSI
  // input the program prints no such line, so those callers pass an empty text.
  std::string Opened(std::string_view encodingLine) {
    return "Reading structure description\n" + Opening() + std::string(encodingLine);
  }
  // The record bytes of a one-field file (header of 65 bytes), without the final 0x1A.
  std::string OneFieldRecords() {
    // 65 bytes are the 32-byte file header, one 32-byte field descriptor and the 0x0D terminator.
    // A file under 66 bytes gives an empty string: without that test the unsigned size - 66 would
    // wrap around, or substr would throw, and the case would not end in a plain mismatch.
    const std::string bytes = Dbf();
    return bytes.size() < 66 ? std::string() : bytes.substr(65, bytes.size() - 66);
  }
};

// "Имя" and "Ёлка" in each encoding; the DBF holds Ёлка in cp866: f0 ab aa a0.
constexpr char kNameUtf8[] = "\xd0\x98\xd0\xbc\xd1\x8f";
// The escapes are bytes, not characters, so the tests do not depend on the encoding this source
// file is compiled in. The same three letters take six bytes in UTF-8 and three in either code
// page.
constexpr char kNameCp1251[] = "\xc8\xec\xff";
constexpr char kNameCp866[] = "\x88\xac\xef";
constexpr char kValueUtf8[] = "\xd0\x81\xd0\xbb\xd0\xba\xd0\xb0";
constexpr char kValueCp1251[] = "\xa8\xeb\xea\xe0";
constexpr char kValueCp866[] = "\xf0\xab\xaa\xa0";
// The UTF-8 byte order mark. It is no part of the first column's name: were it left on, that
// column would not match the structure.
constexpr char kMark[] = "\xef\xbb\xbf";

// Size 4 makes a record of five bytes, the 0x20 deletion flag and the text. Ёлка fills it exactly
// in cp866 but is eight bytes in UTF-8, so a width applied before the conversion would show up as
// a cut value.
std::string Structure(std::string_view nameCsv) {
  return "NameCSV;NameDBF;Type;Size\n" + std::string(nameCsv) + ";NAME;C;4\n";
}
std::string Csv(std::string_view name, std::string_view value) {
  return std::string(name) + ";\n" + std::string(value) + ";\n";
}

TEST_F(InputEncoding, TheCsvIsToldOrGiven) {
  // "plain" is one letter wider than the field NAME that A feeds.
  const std::string kPlainCut = "***Warning: Field NAME: 1 value cut to 4 characters (first at line 2)\n";
  // The record is given in hex with its leading 0x20 flag. In the case given as ansi, d0 b8 d0 a0
  // is also valid UTF-8, so only the option keeps it from being told as UTF-8; read as cp1251 the
  // bytes are Р, ё, Р and a no-break space, which cp866 stores as 90 f1 90 ff.
  struct Case {
    const char* name;
    std::vector<std::string> options;
    std::string csv;
    std::string structure;
    std::string encodingLine;
    std::string record;
    std::string report;  // the loss report's lines
  } cases[] = {
      {"cp1251 as ever", {}, Csv(kNameCp1251, kValueCp1251), Structure(kNameCp1251), "", "20 f0abaaa0", ""},
      {"UTF-8 with a mark", {}, kMark + Csv(kNameUtf8, kValueUtf8), Structure(kNameCp1251),
       "Input encoding: UTF-8\n", "20 f0abaaa0", ""},
      {"UTF-8 told by its bytes", {}, Csv(kNameUtf8, kValueUtf8), Structure(kNameCp1251),
       "Input encoding: UTF-8\n", "20 f0abaaa0", ""},
      {"given as utf-8, mark skipped", {"--input-encoding=UTF-8"}, kMark + Csv(kNameUtf8, kValueUtf8),
       Structure(kNameCp1251), "Input encoding: UTF-8\n", "20 f0abaaa0", ""},
      {"given as utf8, the value after a blank", {"--input-encoding", "utf8"},
       Csv("A", "plain"), Structure("A"), "Input encoding: UTF-8\n", "20 706c6169", kPlainCut},
      {"ASCII alone stays ANSI", {}, Csv("A", "plain"), Structure("A"), "", "20 706c6169", kPlainCut},
      // Given as ANSI, the UTF-8 bytes of "иР" are taken one by one, as they always were.
      {"given as ansi", {"--input-encoding=Ansi"}, Csv("A", "\xd0\xb8\xd0\xa0"), Structure("A"), "",
       "20 90f1 90ff", ""},
      {"OEM bytes unchanged, names to ANSI", {"--input-encoding=oem"}, Csv(kNameCp866, kValueCp866),
       Structure(kNameCp1251), "Input encoding: OEM\n", "20 f0abaaa0", ""},
  };
  for (const Case& c : cases) {
    Write("in.csv", c.csv);
    Write("s.csv", c.structure);
    // A copy, because the cases are const; the options go in front of the three file names.
    std::vector<std::string> args = c.options;
    args.insert(args.end(), {"in.csv", "out.dbf", "s.csv"});
    RunResult r = Run(args);
    EXPECT_EQ(r.out, Opened(c.encodingLine) + "Reading file...\n" + c.report + "Processed total: 1\nFinished\n") << c.name;
    EXPECT_EQ(OneFieldRecords(), Hex(c.record)) << c.name;
  }
}

TEST_F(InputEncoding, TheStructureIsReadAsUtf8WhenItIsUtf8) {
  // A UTF-8 structure (with and without a mark) against a cp1251 CSV, and the other way round.
  for (const std::string& structure : {kMark + Structure(kNameUtf8), Structure(kNameUtf8)}) {
    RunResult r = Convert(Csv(kNameCp1251, kValueCp1251), structure);
    // The encoding line speaks of the CSV only: a UTF-8 structure beside an ANSI CSV is not
    // announced.
    EXPECT_EQ(r.out, Opened("") + "Reading file...\nProcessed total: 1\nFinished\n");
    EXPECT_EQ(OneFieldRecords(), Hex("20 f0abaaa0"));
  }
  RunResult r = Convert(Csv(kNameUtf8, kValueUtf8), Structure(kNameCp1251));
  EXPECT_EQ(r.status, 0) << r.out;
  // A character the ANSI code page lacks becomes "?": the snowman default is stored as "?".
  r = Convert(Csv("A", "x"), "NameCSV;NameDBF;Type;Size;Default;Convert\nA;NAME;C;4;;\n"
                             "B;ALSO;C;4;\xe2\x98\x83;VIRTUAL\n");
  EXPECT_EQ(r.out, Opened("") + "***Warning: Field not found in input CSV file: B\n"
                                "Reading file...\nProcessed total: 1\nFinished\n");
  const std::string bytes = Dbf();
  // Two descriptors and the rest of the header make 97 bytes, then one record of 1 + 4 + 4 and the
  // 0x1A. The three UTF-8 bytes of the snowman count as one character, hence a single 3f in the
  // second field.
  ASSERT_EQ(bytes.size(), 32u * 2 + 33 + 9 + 1);
  EXPECT_EQ(bytes.substr(97, 9), Hex("20 78000000 3f000000"));
}

// The mark is needed here: bytes that are not valid UTF-8 would otherwise have the input taken as
// ANSI.
TEST_F(InputEncoding, InvalidUtf8IsReplacedAndWarnedFirst) {
  // The second line has a stray continuation byte and a cut sequence and also too many values.
  RunResult r = Convert(std::string(kMark) + "A;\n\xd0\x81\x80x\xd0;\n\x80;b;\n", Structure("A"));
  EXPECT_EQ(r.out, Opened("Input encoding: UTF-8\n") +
                       "Reading file...\n"
                       "***Warning: Line [2] invalid UTF-8 replaced by ?\n"
                       "***Warning: Line [3] invalid UTF-8 replaced by ?\n"
                       "***Warning: Line [3] CSV fields order incorrect (ignoring) ?;b;\n"
                       "***Warning: 1 line skipped (first at line 3)\n"
                       "Processed total: 2\nFinished\n");
  EXPECT_EQ(OneFieldRecords(), Hex("20 f03f783f"));
}

#ifndef _WIN32  // the Windows build has the system's pair
// The first input is plain ASCII and goes the ANSI way, the second has a mark and goes the UTF-8
// way. Copying bytes below 0x80 unconverted on either way would store 25 in place of 3f.
TEST_F(InputEncoding, Utf8AndAnsiAgreeWhereThePageMovesAscii) {
  // 864 has no ASCII "%" (its 0x25 is the Arabic percent sign): both inputs store "?".
  for (const std::string& csv : {std::string("A;\n%1;\n"), kMark + std::string("A;\n%1;\n")}) {
    RunResult r = Convert(csv, Structure("A"), WithEnvironment({"VELKORIN_CODEPAGES=1256,864"}));
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(OneFieldRecords(), Hex("20 3f310000")) << r.out;
  }
}
#endif

TEST_F(InputEncoding, StandardInputInUtf8) {
  Write("s.csv", Structure(kNameCp1251));
  // No in.csv is written, so the record can only come from stdinData; its encoding is told by the
  // bytes alone, without a mark.
  RunResult r = Run({"", "out.dbf", "s.csv"}, [&] {
    RunOptions options;
    options.stdinData = Csv(kNameUtf8, kValueUtf8);
    return options;
  }());
  EXPECT_EQ(r.out, "Reading structure description\nOpening ...\nInput encoding: UTF-8\n"
                   "Reading file...\nProcessed total: 1\nFinished\n");
  EXPECT_EQ(OneFieldRecords(), Hex("20 f0abaaa0"));
}

TEST_F(InputEncoding, OptionErrorsComeFirstAndTouchNothing) {
  struct Case {
    std::vector<std::string> args;
    std::string error;
  } cases[] = {
      {{"--bogus", "in.csv", "out.dbf", "s.csv"}, ErrorLine("Exception", "Unknown option: --bogus")},
      {{"in.csv", "out.dbf", "s.csv", "-x"}, ErrorLine("Exception", "Unknown option: -x")},
      {{"--input-encoding=latin1", "in.csv", "out.dbf", "s.csv"},
       ErrorLine("Exception", "Unsupported input encoding: latin1")},
      {{"in.csv", "out.dbf", "s.csv", "--input-encoding"},
       ErrorLine("Exception", "Unsupported input encoding: ")},
      // An option error wins over a missing name, a missing file and a wrong extension.
      {{"--bogus", "missing.csv", "out.dbf"}, ErrorLine("Exception", "Unknown option: --bogus")},
      {{"missing.csv", "out.dbf", "s.txt", "--input-encoding=cp866"},
       ErrorLine("Exception", "Unsupported input encoding: cp866")},
  };
  Write("in.csv", Csv("A", "x"));
  Write("s.csv", Structure("A"));
  // The old content shows that the output is neither removed nor opened for writing. The inputs
  // are valid, so in the cases that name them the option is the only thing wrong.
  Write("out.dbf", "old");
  for (const Case& c : cases) {
    RunResult r = Run(c.args);
    // The error is the whole output: not even the line about reading the structure comes before
    // it.
    EXPECT_EQ(r.out, c.error);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(Read("out.dbf"), "old");
  }
}

TEST_F(InputEncoding, OptionsStandAnywhereAndDoubleDashEndsThem) {
  Write("s.csv", Structure("A"));
  Write("-in.csv", Csv("A", "x"));
  // Without the double dash, -in.csv would be refused as an unknown option, as -x is in the test
  // above.
  RunResult r = Run({"--input-encoding=ansi", "--", "-in.csv", "out.dbf", "s.csv"});
  EXPECT_EQ(r.out, "Reading structure description\nOpening " + program_.File("-in.csv") +
                       "...\nReading file...\nProcessed total: 1\nFinished\n");
  // The value differs from the first run's, so the 79 checked below cannot be left over from the
  // earlier out.dbf.
  Write("in.csv", Csv("A", "y"));
  r = Run({"in.csv", "--input-encoding=oem", "out.dbf", "s.csv"});
  EXPECT_EQ(r.out, Opened("Input encoding: OEM\n") + "Reading file...\nProcessed total: 1\nFinished\n");
  EXPECT_EQ(OneFieldRecords(), Hex("20 79000000"));
}

#ifndef _WIN32  // Windows shows the help in a message box
TEST_F(InputEncoding, HelpShowsTheUsageAndTheOptions) {
  RunResult r = Run({"in.csv", "--help"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  const std::string usage =
      "usage:   velkorin <CSV filename> <DBF filename> <Structure filename>\n\n"
      "example: velkorin in.csv out.dbf utr_gnz.csv\n\n";
  // Must stop the test when it fails: npos + 1 wraps to 0, and the comparison below would then
  // take in the first line, which is deliberately left out of it.
  ASSERT_NE(r.err.find('\n'), std::string::npos);
  // Compared to the letter, so a new option or a reworded line in the help has to be changed here
  // as well.
  EXPECT_EQ(r.err.substr(r.err.find('\n') + 1),
            usage +
                "options:\n"
                "  --describe            drafts the structure file from the CSV (names: CSV, structure)\n"
                "  --input-encoding=ENC  the input CSV is ansi, oem or utf-8 (default: a UTF-8 mark or\n"
                "                        valid UTF-8 in its first MiB means utf-8, anything else ansi)\n"
                "  --mark-codepage       header byte 29 names the OEM code page, so readers decode the text\n"
                "  --blank-fill          what is empty is blanks: text filled with blanks, empty and\n"
                "                        invalid dates eight blanks (an invalid one warned about)\n"
                "  --pad-short-lines     a line short of values gets empty ones for its last columns\n"
                "  --keep-apostrophes    apostrophes stay apostrophes (else they become double quotes)\n"
                "  --codepages=ANSI,OEM  the code pages, as VELKORIN_CODEPAGES sets them; wins over it\n"
                "  --strict              the first value cut, written as ?, or not read, or the first\n"
                "                        line skipped, ends the run with an error (exit status 1)\n"
                "  --append              add the records to an existing DBF of the same structure (all\n"
                "                        or nothing; the file is created when there is none)\n"
                "  --threads=N           N threads convert the records (default: one per core; 1: the\n"
                "                        one-thread loop); the output is the same for every N\n"
                "  -h, --help            show this text\n"
                "  --version             show the program's version\n"
                "VELKORIN_CODEPAGES=ANSI,OEM sets the code pages (default 1251,866), e.g. 1252,850\n"
                "field types: C text, D date, N number (Size W, W.D or W,D), L logical (T, F or ?), M memo (in the .dbt)\n"
                "relative names are taken against the working directory\n"
                "console lines are UTF-8 when the locale's character set is, else in the OEM code page\n"
                "a closed standard input, output or error is the null device\n");
}
#endif

}  // namespace
}  // namespace velkorin::test
