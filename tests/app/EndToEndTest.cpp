// Runs the built program on small files in a folder of its own and compares what it printed,
// its exit status and the DBF bytes with expectations written out here.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <ctime>
#include <string>
#include <vector>

#include "ConversionTest.h"
#include "RunProgram.h"

namespace velkorin::test {
namespace {

class EndToEnd : public ConversionTest {};

#ifdef _WIN32
constexpr char kSeparator = '\\';
#else
constexpr char kSeparator = '/';
#endif

// ---- start-up ----

#ifndef _WIN32  // Windows shows the usage in a message box
TEST_F(EndToEnd, UsageGoesToStandardErrorOnly) {
  for (const std::vector<std::string>& args : {std::vector<std::string>{}, {"-h"}, {"--help"}}) {
    RunResult r = Run(args);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("\nusage:   velkorin <CSV filename> <DBF filename> <Structure filename>\n\n"
                         "example: velkorin in.csv out.dbf utr_gnz.csv\n"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(r.err.rfind("velkorin ", 0), 0u) << r.err;  // the banner comes first
  }
}
#endif

TEST_F(EndToEnd, VersionGoesToStandardOutput) {
  RunResult r = Run({"--version"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out.rfind(std::string(kProgramName) + " ", 0), 0u);
  EXPECT_EQ(r.err, "");
}

TEST_F(EndToEnd, WrongArgumentCountFails) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"a.csv"}, {"a.csv", "b.dbf"}, {"--input-encoding=oem", "a", "b"}}) {
    RunResult r = Run(args);
    EXPECT_EQ(r.out, ErrorLine("Exception", "Incorrect input parameters!"));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "");
  }
}

TEST_F(EndToEnd, StructureNameMustEndInCsv) {
  std::filesystem::create_directory(program_.File("x.csv"));
  for (std::string name : {"s.txt", "s", "x.csv/s"}) {
    RunResult r = Run({"in.csv", "out.dbf", name});
    EXPECT_EQ(r.out, ErrorLine("Exception", "Structure file must have .CSV extension!")) << name;
    EXPECT_EQ(r.status, 1);
  }
  // Capitals pass, and the file is opened under its own name.
  Write("in.csv", "Name;Born\n");
  Write("S.CSV", kNameBorn);
  RunResult r = Run({"in.csv", "out.dbf", "S.CSV", "ignored", "also ignored"});
  EXPECT_EQ(r.out, Success(0));
  EXPECT_EQ(r.status, 0);
}

TEST_F(EndToEnd, RelativeNamesResolveAsTheHostTakesThem) {
  // Run from another working directory: POSIX takes relative names against it, as every tool
  // there does; Windows against the program's folder, where batch jobs rely on it. The
  // "Opening" line shows the full path either way.
  namespace fs = std::filesystem;
  TempDir elsewhere;
#ifdef _WIN32
  const TempDir& base = program_.Dir();
  const fs::path untouched = elsewhere.Path();
#else
  const TempDir& base = elsewhere;
  const fs::path untouched = program_.Dir().Path();
#endif
  auto entries = [](const fs::path& folder) {
    std::vector<fs::path> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) names.push_back(entry.path());
    std::sort(names.begin(), names.end());
    return names;
  };
  const std::vector<fs::path> before = entries(untouched);
  fs::create_directory(base.File("sub"));
  WriteFile(base.File("sub/in.csv"), "Name;Born\nAnn;01.02.2011\n");
  WriteFile(base.File("s.csv"), kNameBorn);
  RunOptions options;
  options.workingDir = elsewhere.Path().string();
  RunResult r = Run({std::string("sub") + kSeparator + "in.csv", "./out.dbf", "s.csv"}, options);
  EXPECT_EQ(r.out, "Reading structure description\nOpening " + base.File("sub") + kSeparator +
                       "in.csv...\nReading file...\nProcessed total: 1\nFinished\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(ReadFile(base.File("out.dbf")).substr(97), Hex("20 416e6e0000 3230313130323031 1a"));
  EXPECT_EQ(entries(untouched), before);
}

#ifndef _WIN32  // Windows keeps its console lines in the OEM code page
TEST_F(EndToEnd, ConsoleLinesFollowTheLocalesCharacterSet) {
  // A folder named "вход" in UTF-8, as the system spells it; a cp1251 structure whose VIRTUAL
  // column "Город" is missing; OEM values "1ж" (not a number) and "а" (a line of too many values).
  const std::string folder = program_.File("\xd0\xb2\xd1\x85\xd0\xbe\xd0\xb4");
  std::filesystem::create_directory(folder);
  WriteFile(folder + "/in.csv", "Name;Num;X\n\xa8\xeb\xea\xe0;1\xe6;\n\xe0;1;2;3\n");
  WriteFile(folder + "/s.csv",
            "NameCSV;NameDBF;Type;Size;Convert\nName;NAME;C;5;\nNum;NUM;N;3;\n"
            "\xc3\xee\xf0\xee\xe4;CITY;C;5;VIRTUAL\n");
  struct Case {
    const char* locale;
    std::string folderShown;
    std::string city;
    std::string numberValue;
    std::string lineValue;
    std::string option;
  } cases[] = {
      // Today's bytes: everything in 866, the folder's name through the 1251-to-866 table.
      {"C", "\x90?\x91?\x90?\x90?", "\x83\xae\xe0\xae\xa4", "1\xa6", "\xa0", "--bogus-\x83\xfd"},
      {"C.UTF-8", "\xd0\xb2\xd1\x85\xd0\xbe\xd0\xb4", "\xd0\x93\xd0\xbe\xd1\x80\xd0\xbe\xd0\xb4",
       "1\xd0\xb6", "\xd0\xb0", "--bogus-\xc3\xa4"},
  };
  for (const Case& c : cases) {
    RunOptions options;
    options.locale = c.locale;
    options.workingDir = folder;
    RunResult r = Run({"in.csv", "out.dbf", "s.csv"}, options);
    // A slow run (under Valgrind) may print progress lines on the way: they are left out.
    std::string shown;
    for (size_t at = 0, end; at < r.out.size(); at = end + 1) {
      end = r.out.find('\n', at);
      if (r.out.compare(at, 19, "...processing line ") != 0) shown += r.out.substr(at, end - at + 1);
    }
    EXPECT_EQ(shown, "Reading structure description\nOpening " + program_.Dir().Path().string() +
                         "/" + c.folderShown + "/in.csv...\n"
                         "***Warning: Field not found in input CSV file: " + c.city + "\n"
                         "Reading file...\n"
                         "***Warning: Line [2] Field NUM: not a number: " + c.numberValue + "\n"
                         "***Warning: Line [3] CSV fields order incorrect (ignoring) " +
                         c.lineValue + ";1;2;3;\n"
                         "***Warning: Field NUM: 1 value not a number, written as blanks (first at line 2)\n"
                         "***Warning: 1 line skipped (first at line 3)\n"
                         "Processed total: 2\nFinished\n")
        << c.locale;
    // An argument in the error line: as the system gave it, or through the table as today.
    r = Run({"--bogus-\xc3\xa4", "in.csv", "out.dbf", "s.csv"}, options);
    EXPECT_EQ(r.out, ErrorLine("Exception", "Unknown option: " + c.option)) << c.locale;
  }
}
#endif

#ifndef _WIN32  // Windows takes its code pages from the system
TEST_F(EndToEnd, UnsupportedCodePageSetting) {
  for (std::string value : {"1251", "1251,", "abc,866", "1251,99999", "65001,866"}) {
    RunOptions options;
    options.environment = {"VELKORIN_CODEPAGES=" + value};
    RunResult r = Convert("Name;Born\n", kNameBorn, options);
    EXPECT_EQ(r.out, ErrorLine("Exception", "Unsupported code page setting: " + value));
    EXPECT_EQ(r.status, 1);
  }
  // The option refuses what the variable refuses, with the same line.
  for (std::string value : {"1251", "1251,", "abc,866", "1251,99999", "65001,866", ""}) {
    Write("in.csv", "Name;Born\n");
    Write("s.csv", kNameBorn);
    RunResult r = Run({"in.csv", "out.dbf", "s.csv", "--codepages=" + value});
    EXPECT_EQ(r.out, ErrorLine("Exception", "Unsupported code page setting: " + value));
    EXPECT_EQ(r.status, 1);
  }
  // The value missing at the end of the line is the empty setting.
  RunResult r = Run({"in.csv", "out.dbf", "s.csv", "--codepages"});
  EXPECT_EQ(r.out, ErrorLine("Exception", "Unsupported code page setting: "));
}

TEST_F(EndToEnd, CodePagesOption) {
  // Windows-1252 "ëÆ" is "\x89\x92" in 850; read as 1251/866 it would be "\xab\x86".
  struct Case {
    std::vector<std::string> options;
    std::string variable;
  } cases[] = {
      {{"--codepages=1252,850"}, ""},
      {{"--codepages", "1252,850"}, ""},
      {{"--codepages=1252,850"}, "VELKORIN_CODEPAGES=1251,866"},  // the option wins
      {{"--codepages=1252,850"}, "VELKORIN_CODEPAGES=bogus"},     // even over an unusable one
      {{}, "VELKORIN_CODEPAGES=1252,850"},
  };
  for (const Case& c : cases) {
    Write("in.csv", "A;\n\xeb\xc6\n");
    Write("s.csv", "NameCSV;NameDBF;Type;Size\nA;T;C;2\n");
    std::vector<std::string> args = c.options;
    args.insert(args.end(), {"in.csv", "out.dbf", "s.csv"});
    RunOptions options;
    if (!c.variable.empty()) options.environment = {c.variable};
    RunResult r = Run(args, options);
    EXPECT_EQ(r.out, Success(1)) << c.variable;
    EXPECT_EQ(Dbf().substr(65), Hex("20 8992 1a")) << c.variable;
  }
}
#endif

// ---- whole conversions ----

TEST_F(EndToEnd, ConvertsAndWritesTheExactFile) {
  RunResult r = Convert("Name;Born\r\nAnn;01.02.2011\r\n\"Bo;b\";2011-12-31\r\nCarolyn;;\r\n", kNameBorn);
  EXPECT_EQ(r.out, "Reading structure description\n" + Opening() +
                       "Reading file...\n"
                       "***Warning: Field NAME: 1 value cut to 5 characters (first at line 4)\n"
                       "Processed total: 3\nFinished\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(Dbf(), Hex("03 000000 03000000 6100 0e00 0000000000000000000000000000000000000000"
                       "4e414d45000000000000 00 43 01000000 05 00 0000000000000000000000000000"
                       "424f524e000000000000 00 44 06000000 08 00 0000000000000000000000000000"
                       "0d"
                       "20 416e6e0000 3230313130323031"
                       "20 426f3b6200 3230313131323331"
                       "20 4361726f6c 3139303030303030"
                       "1a"));
}

TEST_F(EndToEnd, StandardInputAsTheInput) {
  Write("s.csv", kNameBorn);
  RunOptions options;
  options.stdinData = "Name;Born\nAnn;20110201\n";
  RunResult r = Run({"", "out.dbf", "s.csv"}, options);
  EXPECT_EQ(r.out,
            "Reading structure description\nOpening ...\nReading file...\nProcessed total: 1\nFinished\n");
  EXPECT_EQ(Records(), Hex("20 416e6e0000 3230313130323031"));
}

// ---- structure description ----

TEST_F(EndToEnd, StructureFailuresAllGiveOneMessage) {
  const std::string unable = ErrorLine("Exception", "Unable to read DBF structure information");
  struct Case {
    const char* name;
    const char* structure;  // nullptr: no file
  } cases[] = {
      {"missing file", nullptr},
      {"empty file", ""},
      {"blank lines only", "  \n\t\n"},
      {"no delimiter", "NameCSV\nName\n"},
      {"no Type column", "NameCSV;NameDBF;Size\nName;NAME;5\n"},
      {"no Size column", "NameCSV;NameDBF;Type\nName;NAME;C\n"},
      {"no NameCSV column", "Name;NameDBF;Type;Size\nName;NAME;C;5\n"},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(program_.File("s.csv"));
    Write("old.dbf", "keep me");
    Write("in.csv", "Name;Born\n");
    if (c.structure) Write("s.csv", c.structure);
    RunResult r = Run({"in.csv", "old.dbf", "s.csv"});
    EXPECT_EQ(r.out, "Reading structure description\n" + unable) << c.name;
    EXPECT_EQ(r.status, 1) << c.name;
    EXPECT_EQ(Read("old.dbf"), "keep me") << c.name;
  }
}

TEST_F(EndToEnd, StructureColumnsFoundByNameInAnyOrderAndCase) {
  RunResult r = Convert("Name;Born\nAnn;01.02.2011\n",
                        "Convert;Extra;Default;Size;Type;NameDBF;namecsv\n"
                        ";x;;5;C;NAME;Name\n;y;;8;D;BORN;Born\n");
  EXPECT_EQ(r.out, Success(1));
  EXPECT_EQ(Records(), Hex("20 416e6e0000 3230313130323031"));
}

// ---- header analysis ----

TEST_F(EndToEnd, InputFailures) {
  Write("s.csv", kNameBorn);
  struct Case {
    const char* name;
    const char* input;  // nullptr: no file
    std::string expected;
  } cases[] = {
      {"missing", nullptr, ErrorLine("EInOutError", "File not found")},
      {"empty", "", ErrorLine("Exception", "Input file is empty!")},
      {"blank lines", "  \n\n \t ", ErrorLine("Exception", "Input file is empty!")},
      {"no delimiter", "Name\nAnn\n", ErrorLine("Exception", "Incorrect csv table format!")},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(program_.File("in.csv"));
    if (c.input) Write("in.csv", c.input);
    Write("out.dbf", "old");
    RunResult r = Run({"in.csv", "out.dbf", "s.csv"});
    EXPECT_EQ(r.out, "Reading structure description\n" + Opening() + c.expected) << c.name;
    EXPECT_EQ(r.status, 1) << c.name;
    EXPECT_EQ(Read("out.dbf"), "old") << c.name;
  }
  RunResult r = Run({"no/such/folder/in.csv", "out.dbf", "s.csv"});
  EXPECT_EQ(r.out, "Reading structure description\nOpening " + program_.File("no/such/folder/in.csv") +
                       "...\n" + ErrorLine("EInOutError", "Invalid filename"));
}

TEST_F(EndToEnd, HeaderCases) {
  struct Case {
    const char* name;
    std::string input;
    std::string records;
  } cases[] = {
      {"blank lines before the header", "\n   \n\t\nName;Born\nAnn;01.02.2011\n",
       "20 416e6e0000 3230313130323031"},
      {"comma wins over semicolons", "Name,Born,x;y\nAnn,01.02.2011,z;w\n",
       "20 416e6e0000 3230313130323031"},
      {"names in another case", "NAME;born\nAnn;01.02.2011\n", "20 416e6e0000 3230313130323031"},
      {"blank after the delimiter", "Name; Born\nAnn;01.02.2011\n", "20 416e6e0000 3230313130323031"},
      {"quoted name after a blank", "\"Name\"; \"Born\"\nAnn;01.02.2011\n",
       "20 416e6e0000 3230313130323031"},
      {"apostrophe names", "'Name';'Born'\n'Ann';01.02.2011\n", "20 416e6e0000 3230313130323031"},
      {"trailing delimiter", "Name;Born;\nAnn;01.02.2011\n", "20 416e6e0000 3230313130323031"},
      {"TAB header with an empty first name", "\tName\tBorn\nx\tAnn\t01.02.2011\n",
       "20 416e6e0000 3230313130323031"},
      {"TAB data line with an empty first cell", "\tName\tBorn\n\tAnn\t01.02.2011\n",
       "20 416e6e0000 3230313130323031"},
  };
  for (const Case& c : cases) {
    RunResult r = Convert(c.input, kNameBorn);
    EXPECT_EQ(r.out, Success(1)) << c.name;
    EXPECT_EQ(Records(), Hex(c.records)) << c.name;
  }
}

TEST_F(EndToEnd, HeaderNamesAreMatchedAsPatterns) {
  // "*" feeds the first structure row; "B?rn" matches Born.
  RunResult r = Convert("*;B?rn\nAnn;01.02.2011\n",
                        "NameCSV;NameDBF;Type;Size;Convert\nName;NAME;C;5;VIRTUAL\nBorn;BORN;D;8;VIRTUAL\n");
  EXPECT_EQ(r.out, "Reading structure description\n" + Opening() +
                       "***Warning: Field not found in input CSV file: Name\n"
                       "***Warning: Field not found in input CSV file: Born\n"
                       "Reading file...\nProcessed total: 1\nFinished\n");
  EXPECT_EQ(Records(), Hex("20 416e6e0000 3230313130323031"));
}

TEST_F(EndToEnd, HeaderNamesMatchByTheirBytes) {
  // A soft hyphen inside the header's name: no column feeds Name, so no field may be made for it.
  RunResult r = Convert("Na\xADme;Born\nAnn;01.02.2011\n", kNameBorn);
  EXPECT_EQ(r.out, "Reading structure description\n" + Opening() +
                       ErrorLine("Exception", "Field not found in input CSV file: Name"));
  EXPECT_EQ(r.status, 1);
}

// ---- field layout ----

TEST_F(EndToEnd, FieldLayoutFailures) {
  struct Case {
    const char* name;
    std::string rows;
    std::string error;
  } cases[] = {
      {"lower-case type", "Name;NAME;c;5\n", "Only \"C\", \"D\", \"N\", \"L\" or \"M\" fields are supported at this time"},
      {"lower-case n", "Name;NAME;n;5\n", "Only \"C\", \"D\", \"N\", \"L\" or \"M\" fields are supported at this time"},
      {"lower-case m", "Name;NAME;m;5\n", "Only \"C\", \"D\", \"N\", \"L\" or \"M\" fields are supported at this time"},
      {"missing column", "Nome;NAME;C;5\n", "Field not found in input CSV file: Nome"},
      {"UPCASE is not VIRTUAL", "Nome;NAME;C;5;;upcase\n", "Field not found in input CSV file: Nome"},
      {"duplicate names", "Name;NAME;C;5\nBorn;name;D;8\n", "Field duplicates not allowed!"},
      {"long name", "Name;ABCDEFGHIJK;C;5\n", "Too long field name: ABCDEFGHIJK"},
      {"empty name", "Name;;C;5\n", "Too long field name: "},
      {"size over 255", "Name;NAME;C;300\n", "Field size out of range: NAME"},
      {"negative size", "Name;NAME;C;-1\n", "Field size out of range: NAME"},
  };
  for (const Case& c : cases) {
    RunResult r = Convert("Name;Born\nAnn;01.02.2011\n", "NameCSV;NameDBF;Type;Size;Default;Convert\n" + c.rows);
    EXPECT_EQ(r.out, "Reading structure description\n" + Opening() + ErrorLine("Exception", c.error))
        << c.name;
    EXPECT_EQ(r.status, 1);
  }
}

TEST_F(EndToEnd, FieldTypesAndSizes) {
  // Character/Date words give C and D; letters or an empty size give 250; a date ignores Size.
  RunResult r = Convert("A;B;C;D\na;b;20110201;d\n",
                        "NameCSV;NameDBF;Type;Size\nA;FA;Character;2\nB;FB;;x\nC;FC;Date;300\nD;FD;C;\n");
  EXPECT_EQ(r.out, Success(1));
  std::string bytes = Dbf();
  ASSERT_EQ(bytes.size(), 32u * 4 + 33 + 1 + 2 + 250 + 8 + 250 + 1);
  EXPECT_EQ(bytes.substr(8, 4), Hex("a100 ff01"));  // header 161, record 511
  EXPECT_EQ(bytes.substr(32 + 11, 6), Hex("43 01000000 02"));
  EXPECT_EQ(bytes.substr(64 + 11, 6), Hex("43 03000000 fa"));
  EXPECT_EQ(bytes.substr(96 + 11, 6), Hex("44 fd000000 08"));
  EXPECT_EQ(bytes.substr(128 + 11, 6), Hex("43 05010000 fa"));
}

TEST_F(EndToEnd, FailureAtRowThreeLeavesTheFirstThreeFields) {
  RunResult r = Convert("A;B;C\n1;2;3\n",
                        "NameCSV;NameDBF;Type;Size\nA;FA;C;1\nB;FB;C;1\nC;FC;C;1\nX;FX;C;1\n");
  EXPECT_EQ(r.out, "Reading structure description\n" + Opening() +
                       ErrorLine("Exception", "Field not found in input CSV file: X"));
  EXPECT_EQ(Dbf(), Hex("03 000000 00000000 8100 0400 0000000000000000000000000000000000000000"
                       "4641000000000000000000 43 01000000 01 00 0000000000000000000000000000"
                       "4642000000000000000000 43 02000000 01 00 0000000000000000000000000000"
                       "4643000000000000000000 43 03000000 01 00 0000000000000000000000000000"
                       "0d 1a"));
}

TEST_F(EndToEnd, NoFieldRowsFailsOnTheFirstRecord) {
  RunResult r = Convert("Name;Born\nAnn;01.02.2011\n", "NameCSV;NameDBF;Type;Size\n");
  EXPECT_EQ(r.out, "Reading structure description\n" + Opening() + "Reading file...\n" +
                       ErrorLine("Exception", "No fields defined"));
  EXPECT_EQ(Dbf(), Hex("03 000000 00000000 2100 0000 0000000000000000000000000000000000000000 1a"));
}

TEST_F(EndToEnd, ExistingOutputIsReplaced) {
  Write("out.dbf", std::string(5000, 'x'));
  RunResult r = Convert("Name;Born\n", kNameBorn);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(Dbf(), kNameBornHeader + "\x1a");
}

// ---- record loop ----

TEST_F(EndToEnd, LinesWithTheWrongNumberOfValuesAreWarnedAndSkipped) {
  RunResult r = Convert("Name;Born\nAnn;01.02.2011;x\n\n\nBob\nCid;20110201\n", kNameBorn);
  EXPECT_EQ(r.out, "Reading structure description\n" + Opening() +
                       "Reading file...\n"
                       "***Warning: Line [2] CSV fields order incorrect (ignoring) Ann;01.02.2011;x;\n"
                       "***Warning: Line [5] CSV fields order incorrect (ignoring) Bob;\n"
                       "***Warning: 2 lines skipped (first at line 2)\n"
                       "Processed total: 5\nFinished\n");
  EXPECT_EQ(Records(), Hex("20 4369640000 3230313130323031"));
}

TEST_F(EndToEnd, AFinalDelimiterClosesAnEmptyLastValue) {
  const std::string structure =
      "NameCSV;NameDBF;Type;Size\nA;A;C;2\nB;B;C;2\nC;C;C;2\n";
  RunResult r = Convert(
      "A;B;C\n"
      "1;2;\n"        // spreadsheet style: empty last cell
      "1;2;3\n"
      "1;\n"          // short by two: warned
      "1;2\n"         // short by one without the final delimiter: warned
      "1;\"x;\n"      // the open quote swallows the final delimiter: warned
      "1;\"x\";\n"    // closed quote, then the empty last value
      ";;\n"
      "1;2;3;4;\n",   // too many values: warned
      structure);
  EXPECT_EQ(r.out, "Reading structure description\n" + Opening() +
                       "Reading file...\n"
                       "***Warning: Line [4] CSV fields order incorrect (ignoring) 1;\n"
                       "***Warning: Line [5] CSV fields order incorrect (ignoring) 1;2;\n"
                       "***Warning: Line [6] CSV fields order incorrect (ignoring) 1;\"x;\n"
                       "***Warning: Line [9] CSV fields order incorrect (ignoring) 1;2;3;4;\n"
                       "***Warning: 4 lines skipped (first at line 4)\n"
                       "Processed total: 8\nFinished\n");
  const std::string bytes = Dbf();
  ASSERT_EQ(bytes.size(), 32u * 3 + 33 + 4 * 7 + 1);
  EXPECT_EQ(bytes.substr(129), Hex("20 3100 3200 0000"
                                   "20 3100 3200 3300"
                                   "20 3100 7800 0000"
                                   "20 0000 0000 0000 1a"));
}

TEST_F(EndToEnd, PadShortLinesFillsMissingLastValues) {
  const std::string structure =
      "NameCSV;NameDBF;Type;Size\nA;A;C;2\nB;B;C;2\nC;C;C;2\nD;D;C;2\n";
  const std::string ragged =
      "A;B;C;D\n"
      "1;2;3\n"       // short by one
      "1;2\n"         // short by several
      "1\n"           // all but one value missing
      "1;\n"          // the final delimiter closes an empty second value
      "   \n"         // blanks only: warned
      "1;\"x\n"       // an open quote swallowed the rest: warned
      "1;2;3;4;5\n";  // too many values: warned
  Write("s.csv", structure);
  Write("in.csv", ragged);
  RunResult r = Run({"--pad-short-lines", "in.csv", "out.dbf", "s.csv"});
  EXPECT_EQ(r.out, "Reading structure description\n" + Opening() +
                       "Reading file...\n"
                       "***Warning: Line [6] CSV fields order incorrect (ignoring)    ;\n"
                       "***Warning: Line [7] CSV fields order incorrect (ignoring) 1;\"x;\n"
                       "***Warning: Line [8] CSV fields order incorrect (ignoring) 1;2;3;4;5;\n"
                       "***Warning: 3 lines skipped (first at line 6)\n"
                       "Processed total: 7\nFinished\n");
  std::string bytes = Dbf();
  ASSERT_EQ(bytes.size(), 32u * 4 + 33 + 4 * 9 + 1);
  EXPECT_EQ(bytes.substr(161), Hex("20 3100 3200 3300 0000"
                                   "20 3100 3200 0000 0000"
                                   "20 3100 0000 0000 0000"
                                   "20 3100 0000 0000 0000 1a"));

  // Without the option the same file loses every short line but the last, as it always did.
  r = Run({"in.csv", "out.dbf", "s.csv"});
  EXPECT_EQ(r.out, "Reading structure description\n" + Opening() +
                       "Reading file...\n"
                       "***Warning: Line [2] CSV fields order incorrect (ignoring) 1;2;3;\n"
                       "***Warning: Line [3] CSV fields order incorrect (ignoring) 1;2;\n"
                       "***Warning: Line [4] CSV fields order incorrect (ignoring) 1;\n"
                       "***Warning: Line [5] CSV fields order incorrect (ignoring) 1;\n"
                       "***Warning: Line [6] CSV fields order incorrect (ignoring)    ;\n"
                       "***Warning: Line [7] CSV fields order incorrect (ignoring) 1;\"x;\n"
                       "***Warning: Line [8] CSV fields order incorrect (ignoring) 1;2;3;4;5;\n"
                       "***Warning: 7 lines skipped (first at line 2)\n"
                       "Processed total: 7\nFinished\n");
  EXPECT_EQ(Dbf().substr(161), Hex("1a"));
}

TEST_F(EndToEnd, ValuesAreCleaned) {
  struct Case {
    const char* name;
    std::string line;
    std::string record;
  } cases[] = {
      {"blanks around", "  Ann  ; 01.02.2011 ", "20 416e6e0000 3230313130323031"},
      {"quotes", "\"Ann\";\"01.02.2011\"", "20 416e6e0000 3230313130323031"},
      {"doubled quotes unquoted once", "\"\"\"Ho\"\" L\";20110201", "20 22486f2220 3230313130323031"},
      {"apostrophe becomes a quote", "O'Ne;20110201", "20 4f224e6500 3230313130323031"},
      {"bad date", "Ann;31.02.2011", "20 416e6e0000 3139303030303030"},
      {"a line of blanks", "   ", ""},
  };
  // With the double quote as the quote character, a blank before the opening quote is fine too.
  // A lone quote character is no pair of quotes: it stays, also for a field that is upper-cased.
  RunResult quoted = Convert("\"Name\";\"Born\"\n \"Ann\" ; 20110201\n \" ;20110201\n",
                             "NameCSV;NameDBF;Type;Size;Convert\nName;NAME;C;5;UPCASE\nBorn;BORN;D;8;\n");
  EXPECT_EQ(quoted.out, Success(2));
  EXPECT_EQ(Records(), Hex("20 414e4e0000 3230313130323031 20 2200000000 3230313130323031"));
  for (const Case& c : cases) {
    RunResult r = Convert("Name;Born\n" + c.line + "\n", kNameBorn);
    EXPECT_EQ(r.status, 0) << c.name << r.out;
    EXPECT_EQ(Records(), Hex(c.record)) << c.name;
  }
}

TEST_F(EndToEnd, ApostropheQuotedInput) {
  // With the apostrophe as the quote character, 'x' is stored as x.
  RunResult r = Convert("'Name';'Born'\n'Ann';'20110201'\n 'Bo' ;20110201\n", kNameBorn);
  EXPECT_EQ(r.out, Success(2));
  EXPECT_EQ(Records(), Hex("20 416e6e0000 3230313130323031 20 426f000000 3230313130323031"));
}

TEST_F(EndToEnd, CaseConversionAndCodePages) {
  // Windows-1251 "Ёлка" (a8 eb ea e0); written in 866 as upper case, lower case, and as it is.
  RunResult r = Convert("A;B;C;D\n\xa8\xeb\xea\xe0;\xa8\xcb\xca\xc0;\xa8\xeb\xea\xe0;\xa8\xeb\xea\xe0\n",
                        "NameCSV;NameDBF;Type;Size;Convert\nA;UP;C;4;upcase\nB;LOW;C;4;LOWCASE\n"
                        "C;BOTH;C;4;UpCase,LowCase\nD;PLAIN;C;4;\n");
  EXPECT_EQ(r.out, Success(1));
  std::string bytes = Dbf();
  ASSERT_EQ(bytes.size(), 32u * 4 + 33 + 17 + 1);
  EXPECT_EQ(bytes.substr(161, 17), Hex("20 f08b8a80 f1abaaa0 f1abaaa0 f0abaaa0"));

#ifndef _WIN32  // the Windows build has the system's pair
  // Through 1252/850, where capitals lie above their small letters: Windows-1252 "ëòûéÆ"
  // both ways ends as "ëòûéæ" in 850.
  r = Convert("A;\n\xeb\xf2\xfb\xe9\xc6\n", "NameCSV;NameDBF;Type;Size;Convert\nA;BOTH;C;5;UPCASE LOWCASE\n",
              WithEnvironment({"VELKORIN_CODEPAGES=1252,850"}));
  EXPECT_EQ(r.out, Success(1));
  EXPECT_EQ(Dbf().substr(65), Hex("20 8995968291 1a"));
#endif
}

TEST_F(EndToEnd, Defaults) {
  const std::string structure =
      "NameCSV;NameDBF;Type;Size;Default;Convert\n"
      "Name;NAME;C;5;dflt;\n"
      "Src;SRC;C;3;CRM;VIRTUAL\n"
      "Day;DAY;D;8; 20110201 ;VIRTUAL\n"
      "None;NONE;C;2;  ;VIRTUAL\n";
  RunResult r = Convert("Name;\n;\nAnn;\n", structure);
  EXPECT_EQ(r.out, "Reading structure description\n" + Opening() +
                       "***Warning: Field not found in input CSV file: Src\n"
                       "***Warning: Field not found in input CSV file: Day\n"
                       "***Warning: Field not found in input CSV file: None\n"
                       "Reading file...\nProcessed total: 2\nFinished\n");
  std::string bytes = Dbf();
  ASSERT_EQ(bytes.size(), 32u * 4 + 33 + 2 * 19 + 1);
  // An empty input value is not replaced by the default; fields nobody feeds get theirs.
  EXPECT_EQ(bytes.substr(161, 38), Hex("20 0000000000 43524d 3230313130323031 0000"
                                       "20 416e6e0000 43524d 3230313130323031 0000"));

  // Without a Default column nothing is filled in.
  r = Convert("Name;Born\nAnn;;\n", "NameCSV;NameDBF;Type;Size\nName;NAME;C;5\nBorn;BORN;D;8\n");
  EXPECT_EQ(Records(), Hex("20 416e6e0000 3139303030303030"));
}

TEST_F(EndToEnd, HeaderOnlyInput) {
  RunResult r = Convert("Name;Born", kNameBorn);
  EXPECT_EQ(r.out, Success(0));
  EXPECT_EQ(Dbf(), kNameBornHeader + "\x1a");
}

#ifndef _WIN32  // needs a POSIX shell
TEST_F(EndToEnd, ProgressLinesWhileTheInputTakesTime) {
  // Standard input delivered in three parts, more than half a second apart. The encoding is
  // given: telling it would read the first MiB, here all of the input, before any line.
  Write("s.csv", kNameBorn);
  const std::string in = program_.File("slow.csv");
  std::string script = "(printf 'Name;Born\\nA;20110201\\n'; sleep 1.2; printf 'B;20110201\\n'; sleep 1.2; "
                       "printf 'C;20110201\\n') | \"$0\" --input-encoding=ansi '' out.dbf s.csv";
  RunOptions options;
  options.workingDir = program_.Dir().Path().string();
  RunResult r = RunProgram("/bin/sh", {"-c", script, program_.Exe()}, options);
  EXPECT_EQ(r.status, 0);
  std::vector<int> counts;
  for (size_t at = 0; (at = r.out.find("...processing line ", at)) != std::string::npos; ++at)
    counts.push_back(std::stoi(r.out.substr(at + 19)));
  ASSERT_GE(counts.size(), 2u) << r.out;
  EXPECT_LT(counts.front(), counts.back());
  EXPECT_NE(r.out.find("Processed total: 3\nFinished\n"), std::string::npos);
  EXPECT_EQ(Records(), Hex("20 4100000000 3230313130323031 20 4200000000 3230313130323031"
                           "20 4300000000 3230313130323031"));
}
#endif

// ---- numeric and logical fields ----

TEST_F(EndToEnd, NumericAndLogicalValues) {
  // AMOUNT is named СУММА in 1251 (d1 d3 cc cc c0), which the warnings show in 866.
  // The casing options do nothing to numbers and logical words: "maybe" is not upper-cased.
  RunResult r = Convert(
      "Name;Amount;Paid;Count\n"
      "Ann;1 234,56;\xE4\xE0;7\n"          // да
      "Bob;-2,675;\xCD\xC5\xD2;-0\n"       // НЕТ
      "Cid;12a;maybe;1e3\n"
      "Dan;;;\n"
      "Eve;\"1,234.5\";\" y \";\"+42\"\n"
      "Fay;0,125;\xE4;1 000\n",            // д
      "NameCSV;NameDBF;Type;Size;Default;Convert\n"
      "Name;NAME;C;3;;\n"
      "Amount;\xD1\xD3\xCC\xCC\xC0;N;10,2;;\n"
      "Paid;PAID;L;;;UPCASE\n"
      "Count;COUNT;N; 3 ;;LOWCASE\n");
  EXPECT_EQ(r.out, "Reading structure description\n" + Opening() +
                       "Reading file...\n"
                       "***Warning: Line [4] Field \x91\x93\x8C\x8C\x80: not a number: 12a\n"
                       "***Warning: Line [4] Field PAID: not a logical value: maybe\n"
                       "***Warning: Line [4] Field COUNT: number too wide: 1e3\n"
                       "***Warning: Line [7] Field COUNT: number too wide: 1 000\n"
                       "***Warning: Field \x91\x93\x8C\x8C\x80: 1 value not a number, written as blanks "
                       "(first at line 4)\n"
                       "***Warning: Field PAID: 1 value not a logical value, written as ? "
                       "(first at line 4)\n"
                       "***Warning: Field COUNT: 2 values too wide, written as asterisks "
                       "(first at line 4)\n"
                       "Processed total: 6\nFinished\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(Dbf(), Hex("03 000000 06000000 a100 1200 0000000000000000000000000000000000000000"
                       "4e414d45000000000000 00 43 01000000 03 00 0000000000000000000000000000"
                       "d1d3ccccc00000000000 00 4e 04000000 0a 02 0000000000000000000000000000"
                       "50414944000000000000 00 4c 0e000000 01 00 0000000000000000000000000000"
                       "434f554e540000000000 00 4e 0f000000 03 00 0000000000000000000000000000"
                       "0d") +
                       " Ann   1234.56T  7"
                       " Bob     -2.68F  0"
                       " Cid          ?***"
                       " Dan          ?   "
                       " Eve   1234.50T 42"
                       " Fay      0.13T***"
                       "\x1a");
}

TEST_F(EndToEnd, NumericAndLogicalDefaultsAndUnfedFields) {
  // A default is read like a value, the Cyrillic one after conversion to 866; a field that
  // nothing feeds is an empty number (blanks) or the unset logical "?".
  RunResult r = Convert("Name;\nAnn;\n",
                        "NameCSV;NameDBF;Type;Size;Default;Convert\n"
                        "Name;NAME;C;3;;\n"
                        "Sum;SUM;N;8.1; 1 234,56 ;VIRTUAL\n"
                        "Ok;OK;L;;\xE4\xE0;VIRTUAL\n"  // да
                        "Nil;NIL;N;4;;VIRTUAL\n"
                        "Unset;UNSET;L;1;  ;VIRTUAL\n");
  EXPECT_EQ(r.out, "Reading structure description\n" + Opening() +
                       "***Warning: Field not found in input CSV file: Sum\n"
                       "***Warning: Field not found in input CSV file: Ok\n"
                       "***Warning: Field not found in input CSV file: Nil\n"
                       "***Warning: Field not found in input CSV file: Unset\n"
                       "Reading file...\nProcessed total: 1\nFinished\n");
  const std::string bytes = Dbf();
  ASSERT_EQ(bytes.size(), 32u * 5 + 33 + 18 + 1);
  EXPECT_EQ(bytes.substr(32 * 2 + 11, 7), Hex("4e 04000000 08 01"));
  EXPECT_EQ(bytes.substr(193), " Ann  1234.6T    ?\x1a");
}

TEST_F(EndToEnd, NumericAndLogicalLayoutFailures) {
  const std::string size = "Field size out of range: AMT";
  struct Case {
    const char* name;
    std::string row;
    std::string error;
  } cases[] = {
      {"empty size", "Name;AMT;N;;\n", size},
      {"letters", "Name;AMT;N;ten;\n", size},
      {"wider than 20", "Name;AMT;N;21;\n", size},
      {"width 0", "Name;AMT;N;0;\n", size},
      {"more than 15 decimals", "Name;AMT;N;20.16;\n", size},
      {"no room before the decimals", "Name;AMT;N;2.1;\n", size},
      {"two separators", "Name;AMT;N;10.2.1;\n", size},
      {"separator without decimals", "Name;AMT;N;10,;\n", size},
      {"not a number", "Name;AMT;N;10.2;abc\n", "Invalid default for field AMT: abc"},
      {"too wide", "Name;AMT;N;4; 12 345 \n", "Invalid default for field AMT: 12 345"},
      {"not a logical", "Name;OK;L;1;maybe\n", "Invalid default for field OK: maybe"},
      // может, in 1251 in the structure and in 866 on the error line
      {"Cyrillic", "Name;OK;L;1;\xEC\xEE\xE6\xE5\xF2\n",
       "Invalid default for field OK: \xAC\xAE\xA6\xA5\xE2"},
  };
  for (const Case& c : cases) {
    RunResult r = Convert("Name;Born\nAnn;01.02.2011\n", "NameCSV;NameDBF;Type;Size;Default\n" + c.row);
    EXPECT_EQ(r.out, "Reading structure description\n" + Opening() + ErrorLine("Exception", c.error))
        << c.name;
    EXPECT_EQ(r.status, 1) << c.name;
    // The file holds the structure before the refused field: none.
    EXPECT_EQ(Dbf(), Hex("03 000000 00000000 2100 0000 0000000000000000000000000000000000000000 1a"))
        << c.name;
  }
}

TEST_F(EndToEnd, FormatColumn) {
  // Dates by pattern (an English month, a Russian one in 1251 and a literal "г."), the usual
  // forms and an ISO date-time where the cell is empty, and numbers by their decimal separator;
  // the default of SUM is read by its format. Янв is df ed e2 in 1251, г is e3.
  RunResult r = Convert(
      "Name;Born;Paid;Stamp;Amount\n"
      "Ann;Jan 1 2000;5.3.2011 \xE3.;2013-08-15 00:18:08;1,234\n"
      "Bob;\xDF\xED\xE2 15 2013;05.03.2011 \xE3.;2013-08-15T00:18:08Z;1,234,567.5\n"
      "Cid;2000-01-01;05.03.2011;2013-08-15T00:18:08.123+03:00;1.234,5\n",
      "NameCSV;NameDBF;Type;Size;Default;Convert;Format\n"
      "Name;NAME;C;3;;;\n"
      "Born;BORN;D;8;;;MON D YYYY\n"
      "Paid;PAID;D;8;;; D.M.YYYY \xE3. \n"
      "Stamp;STAMP;D;8;;;\n"
      "Amount;AMOUNT;N;10,2;;;1,234.56\n"
      "Sum;SUM;N;8,1;1.234,5;VIRTUAL;1.234,56\n");
  EXPECT_EQ(r.out, "Reading structure description\n" + Opening() +
                       "***Warning: Field not found in input CSV file: Sum\n"
                       "Reading file...\n"
                       "***Warning: Line [4] Field AMOUNT: not a number: 1.234,5\n"
                       "***Warning: Field BORN: 1 value not a date, written as 19000000 (first at line 4)\n"
                       "***Warning: Field PAID: 1 value not a date, written as 19000000 (first at line 4)\n"
                       "***Warning: Field AMOUNT: 1 value not a number, written as blanks (first at line 4)\n"
                       "Processed total: 3\nFinished\n");
  EXPECT_EQ(r.status, 0);
  const std::string bytes = Dbf();
  ASSERT_EQ(bytes.size(), 32u + 6 * 32 + 1 + 3 * 46 + 1);
  EXPECT_EQ(bytes.substr(32 * 6 + 11, 7), Hex("4e 26000000 08 01"));  // SUM: N, at 38, 8.1
  EXPECT_EQ(bytes.substr(225),
            " Ann200001012011030520130815   1234.00  1234.5"
            " Bob201301152011030520130815""1234567.50  1234.5"
            " Cid190000001900000020130815          ""  1234.5"
            "\x1a");

  // With blanks, a value that does not match is warned about as not a date.
  Write("in.csv", "Name;Born\nAnn;Jan 1st 2000\nBob;DEC 31 1999\n");
  Write("s.csv", "NameCSV;NameDBF;Type;Size;Format\nName;NAME;C;5;\nBorn;BORN;D;8;MON D YYYY\n");
  r = Run({"--blank-fill", "in.csv", "out.dbf", "s.csv"});
  EXPECT_EQ(r.out, "Reading structure description\n" + Opening() +
                       "Reading file...\n"
                       "***Warning: Line [2] Field BORN: not a date: Jan 1st 2000\n"
                       "***Warning: Field BORN: 1 value not a date, written as blanks (first at line 2)\n"
                       "Processed total: 2\nFinished\n");
  EXPECT_EQ(Records(), " Ann           Bob  19991231");
}

TEST_F(EndToEnd, FormatLayoutFailures) {
  struct Case {
    std::string structure;
    std::string error;
  } const cases[] = {
      {"Name;NAME;C;5;DD.MM.YYYY\n", "Invalid format for field NAME: DD.MM.YYYY"},
      {"Name;OK;L;1;1,234.56\n", "Invalid format for field OK: 1,234.56"},
      {"Name;BORN;D;8;dd.mm.yyyy\n", "Invalid format for field BORN: dd.mm.yyyy"},
      {"Name;BORN;D;8;DD.MM\n", "Invalid format for field BORN: DD.MM"},
      {"Name;BORN;D;8;1.234,56\n", "Invalid format for field BORN: 1.234,56"},
      {"Name;BORN;D;8; MM/YYYY \n", "Invalid format for field BORN: MM/YYYY"},
      {"Name;AMT;N;10,2;1234.56\n", "Invalid format for field AMT: 1234.56"},
      {"Name;AMT;N;10,2;DD.MM.YYYY\n", "Invalid format for field AMT: DD.MM.YYYY"},
      // ДД.ММ.ГГГГ: no parts at all; in 1251 in the structure, in 866 on the error line
      {"Name;BORN;D;8;\xC4\xC4.\xCC\xCC.\xC3\xC3\xC3\xC3\n",
       "Invalid format for field BORN: \x84\x84.\x8C\x8C.\x83\x83\x83\x83"},
  };
  for (const Case& c : cases) {
    RunResult r = Convert("Name;Born\nAnn;01.02.2011\n", "NameCSV;NameDBF;Type;Size;Format\n" + c.structure);
    EXPECT_EQ(r.out, "Reading structure description\n" + Opening() + ErrorLine("Exception", c.error))
        << c.structure;
    EXPECT_EQ(r.status, 1) << c.structure;
    EXPECT_EQ(Dbf(), Hex("03 000000 00000000 2100 0000 0000000000000000000000000000000000000000 1a"))
        << c.structure;
  }
  // The format is read before the default, which is read by it.
  RunResult r = Convert("Name;Born\nAnn;01.02.2011\n",
                        "NameCSV;NameDBF;Type;Size;Default;Format\n"
                        "Name;NAME;C;5;;\n"
                        "Born;SUM;N;10,2;1.234,5;1,234.56\n");
  EXPECT_EQ(r.out, "Reading structure description\n" + Opening() +
                       ErrorLine("Exception", "Invalid default for field SUM: 1.234,5"));
  EXPECT_EQ(r.status, 1);
}

#ifndef _WIN32  // Windows takes its code pages from the system
TEST_F(EndToEnd, LogicalWordsFollowTheCodePages) {
  // да and Нет in 1251: logical words where the OEM page has Cyrillic letters (855 here), an
  // "äà" and "Íåò" of 1252 where it has not (850).
  const std::string input = "A;\n\xE4\xE0\n\xCD\xE5\xF2\nyes\n";
  const std::string structure = "NameCSV;NameDBF;Type;Size\nA;A;L;1\n";
  RunResult r = Convert(input, structure, WithEnvironment({"VELKORIN_CODEPAGES=1251,855"}));
  EXPECT_EQ(r.out, Success(3));
  EXPECT_EQ(Dbf().substr(65), " T F T\x1a");

  r = Convert(input, structure, WithEnvironment({"VELKORIN_CODEPAGES=1252,850"}));
  EXPECT_EQ(r.out, "Reading structure description\n" + Opening() +
                       "Reading file...\n"
                       "***Warning: Line [2] Field A: not a logical value: \x84\x85\n"
                       "***Warning: Line [3] Field A: not a logical value: \xD6\x86\x95\n"
                       "***Warning: Field A: 2 values not a logical value, written as ? (first at line 2)\n"
                       "Processed total: 3\nFinished\n");
  EXPECT_EQ(Dbf().substr(65), " ? ? T\x1a");
}
#endif

// ---- output problems ----

TEST_F(EndToEnd, OutputThatCannotBeCreated) {
  Write("in.csv", "Name;Born\n");
  Write("s.csv", kNameBorn);
  std::filesystem::create_directory(program_.File("adir"));
  // The input itself, under another spelling, is never removed to make room for the output.
  for (std::string out : {"no/such/folder/out.dbf", "adir", "./in.csv", "adir/../in.csv"}) {
    RunResult r = Run({"in.csv", out, "s.csv"});
    EXPECT_EQ(r.out, "Reading structure description\n" + Opening() +
                         ErrorLine("Exception", "Unable to create DBF file"))
        << out;
    EXPECT_EQ(r.status, 1);
  }
  EXPECT_TRUE(std::filesystem::is_directory(program_.File("adir")));
  EXPECT_EQ(Read("in.csv"), "Name;Born\n");
}

#ifndef _WIN32  // /dev/full and POSIX error numbers
TEST_F(EndToEnd, FullDeviceAsOutput) {
  Write("in.csv", "Name;Born\nAnn;20110201\n");
  Write("s.csv", kNameBorn);
  RunResult r = Run({"in.csv", "/dev/full", "s.csv"});
  EXPECT_EQ(r.out, "Reading structure description\n" + Opening() +
                       ErrorLine("EWriteError", "Stream write error"));
  EXPECT_EQ(r.status, 1);
}

TEST_F(EndToEnd, BrokenStandardOutputIsReportedOnStandardError) {
  Write("in.csv", "Name;Born\nAnn;20110201\n");
  Write("s.csv", kNameBorn);
  // A pipe whose reading end is already closed: the write fails instead of killing the program.
  RunOptions closed;
  closed.stdoutReaderClosed = true;
  RunResult r = Run({"in.csv", "out.dbf", "s.csv"}, closed);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, ErrorLine("EInOutError", "I/O error 32"));
  EXPECT_EQ(Records(), Hex("20 416e6e0000 3230313130323031"));

  RunOptions full;
  full.stdoutFile = "/dev/full";
  r = Run({"in.csv", "out.dbf", "s.csv"}, full);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, ErrorLine("EInOutError", "Disk full"));
}
#endif

}  // namespace
}  // namespace velkorin::test
