// Stand-ins for the typographic characters the OEM code page lacks, run on the built program:
// through ANSI and UTF-8 input, put in after the cutting (never a delimiter or a quote), and no
// loss for the report.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ConversionTest.h"
#include "RunProgram.h"

namespace velkorin::test {
namespace {

using namespace std::string_literals;

class StandIns : public ConversionTest {
 protected:
  // The console of a run that lost nothing.
  std::string Done(bool utf8, int total) {
    return "Reading structure description\n" + Opening() +
           (utf8 ? "Input encoding: UTF-8\n" : "") + "Reading file...\nProcessed total: " +
           std::to_string(total) + "\nFinished\n";
  }
  // The values of out.dbf's records in order (fields of 8 characters, padded with zeros).
  std::vector<std::string> Values(size_t fields) {
    const std::string bytes = Read("out.dbf");
    const size_t headerLength = 32 + 32 * fields + 1;
    const size_t recordLength = 1 + 8 * fields;
    std::vector<std::string> values;
    for (size_t at = headerLength; at + recordLength <= bytes.size(); at += recordLength) {
      for (size_t f = 0; f < fields; ++f) values.push_back(bytes.substr(at + 1 + 8 * f, 8));
    }
    return values;
  }
};

constexpr char kOneField[] = "NameCSV;NameDBF;Type;Size\nA;A;C;8\n";
constexpr char kTwoFields[] = "NameCSV;NameDBF;Type;Size\nA;A;C;8\nB;B;C;8\n";

struct Case {
  const char* codePages;
  bool utf8;  // the input is UTF-8 (else the ANSI page)
  const char* input;  // the value's bytes in the input
  std::string stored;  // the field's bytes in the DBF
};

// Each value alone on a line, in the input's own encoding; the default pages are 1251 and 866.
TEST_F(StandIns, TakeThePlaceOfWhatThePageLacks) {
  const Case cases[] = {
      // cp1251 input: right single quote, guillemets, dash, ellipsis, no-break space (866 has it)
      {"1251,866", false, "O\x92Hare", "O'Hare\0\0"s},
      {"1251,866", false, "\xAB\xC2\xE5\xEA\xF2\xEE\xF0\xBB", "\"\x82\xA5\xAA\xE2\xAE\xE0\""},
      {"1251,866", false, "a\x96\x97" "b", "a--b\0\0\0\0"s},
      {"1251,866", false, "a\x85", "a...\0\0\0\0"s},
      {"1251,866", false, "a\xA0" "b", "a\xFF" "b\0\0\0\0\0"s},
      // UTF-8 input
      {"1251,866", true, "O\xE2\x80\x99Hare", "O'Hare\0\0"s},
      {"1251,866", true, "\xC2\xAB\xD0\x92\xD0\xB5\xD0\xBA\xD1\x82\xD0\xBE\xD1\x80\xC2\xBB",
       "\"\x82\xA5\xAA\xE2\xAE\xE0\""},
      {"1251,866", true, "\xE2\x80\x9E" "a\xE2\x80\x9C\xE2\x80\xA6", "\"a\"...\0\0"s},
      {"1251,866", true, "1\xE2\x80\x89" "2\xC2\xA0" "3", "1 2\xFF" "3\0\0\0"s},
      {"1251,866", true, "a\xE2\x88\x92" "b\xE2\x80\xB2", "a-b'\0\0\0\0"s},
#ifndef _WIN32  // the Windows build has the system's pair
      // 850 has the no-break space and the guillemets itself; it lacks the curly quotes
      {"1252,850", false, "a\xA0\xAB\x93" "b", "a\xFF\xAE\"b\0\0\0"s},
      {"1252,850", true, "\xC2\xA0\xC2\xAB\xE2\x80\x9C" "b", "\xFF\xAE\"b\0\0\0\0"s},
#endif
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    RunOptions options;
    options.environment = {std::string("VELKORIN_CODEPAGES=") + c.codePages};
    const RunResult r = Convert(std::string("A;\n") + c.input + ";\n", kOneField, options);
    EXPECT_EQ(r.out, Done(c.utf8, 1));
    EXPECT_EQ(Values(1), std::vector<std::string>{c.stored});
  }
}

// A letter followed by a combining mark the page lacks is written as the page's precomposed
// letter when it has one; otherwise the mark is a "?" and a loss.
TEST_F(StandIns, CombiningMarksComposeWithTheLetterBefore) {
  const Case cases[] = {
#ifndef _WIN32  // the Windows build has the system's pair
      {"1252,850", true, "u\xCC\x88" "ber", "\x81" "ber\0\0\0\0"s},
      {"1252,850", true, "E\xCC\x81t\xC3\xA9", "\x90t\x82\0\0\0\0\0"s},
#endif
      {"1251,866", true, "\xD0\xB8\xCC\x86\xD0\x95\xCC\x88", "\xA9\xF0\0\0\0\0\0\0"s},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    RunOptions options;
    options.environment = {std::string("VELKORIN_CODEPAGES=") + c.codePages};
    const RunResult r = Convert(std::string("A;\n") + c.input + ";\n", kOneField, options);
    EXPECT_EQ(r.out, Done(c.utf8, 1));
    EXPECT_EQ(Values(1), std::vector<std::string>{c.stored});
  }
  const RunResult r = Convert("A;\nx\xCC\x88;\n", kOneField);
  EXPECT_EQ(r.out, "Reading structure description\n" + Opening() +
                       "Input encoding: UTF-8\nReading file...\n"
                       "***Warning: Field A: 1 value with characters code page 866 lacks, "
                       "written as ? (first at line 2)\n"
                       "Processed total: 1\nFinished\n");
  EXPECT_EQ(Values(1), std::vector<std::string>{"x?\0\0\0\0\0\0"s});
}

// A stand-in quote or apostrophe is put in after the line is cut, its quotes taken off and its
// apostrophes replaced: it neither opens a quoted value, nor is replaced, nor is taken off.
TEST_F(StandIns, AreNeitherDelimitersNorQuotes) {
  RunResult r = Convert("A;B\n"
                        "\xE2\x80\x9C" "a;b\xE2\x80\x9D\n"
                        "\xE2\x80\x98x\xE2\x80\x99;\"y\xE2\x80\x99\"\n",
                        kTwoFields);
  EXPECT_EQ(r.out, Done(true, 2));
  EXPECT_EQ(Values(2), (std::vector<std::string>{"\"a\0\0\0\0\0\0"s, "b\"\0\0\0\0\0\0"s,
                                                 "'x'\0\0\0\0\0"s, "y'\0\0\0\0\0\0"s}));
  r = Convert("A;B\n\x93" "c;d\x94\n", kTwoFields);
  EXPECT_EQ(r.out, Success(1));
  EXPECT_EQ(Values(2), (std::vector<std::string>{"\"c\0\0\0\0\0\0"s, "d\"\0\0\0\0\0\0"s}));
}

// Values with stand-ins only are no loss; a character with none is still written as "?" and
// counted.
TEST_F(StandIns, AreNoLoss) {
  RunResult r = Convert("A;B\n\x85;\x93x\x94\n\x88\x96;\x97\n", kTwoFields);
  EXPECT_EQ(r.out, "Reading structure description\n" + Opening() +
                       "Reading file...\n"
                       "***Warning: Field A: 1 value with characters code page 866 lacks, "
                       "written as ? (first at line 3)\n"
                       "Processed total: 2\nFinished\n");
  EXPECT_EQ(Values(2), (std::vector<std::string>{"...\0\0\0\0\0"s, "\"x\"\0\0\0\0\0"s,
                                                 "?-\0\0\0\0\0\0"s, "-\0\0\0\0\0\0\0"s}));
  r = Convert("A;B\n\x85;\x93x\x94\n", kTwoFields);
  EXPECT_EQ(r.out, Success(1));
}

}  // namespace
}  // namespace velkorin::test
