// The fixture of the end-to-end tests: a copy of the program in a folder of its own, the usual
// run on in.csv, out.dbf and s.csv, and the expected console lines and DBF bytes.
#pragma once

#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

#include "RunProgram.h"

namespace velkorin::test {

// A structure of two fields, NAME C5 and BORN D, and the descriptor bytes it gives.
constexpr char kNameBorn[] = "NameCSV;NameDBF;Type;Size\nName;NAME;C;5\nBorn;BORN;D;8\n";
const std::string kNameBornHeader = Hex(
    "03 000000 00000000 6100 0e00 0000000000000000000000000000000000000000"
    "4e414d45000000000000 00 43 01000000 05 00 0000000000000000000000000000"
    "424f524e000000000000 00 44 06000000 08 00 0000000000000000000000000000"
    "0d");

class ConversionTest : public ::testing::Test {
 protected:
  void Write(std::string_view name, std::string_view bytes) { WriteFile(program_.File(name), bytes); }
  std::string Read(std::string_view name) { return ReadFile(program_.File(name)); }
  RunResult Run(const std::vector<std::string>& args, const RunOptions& options = {}) {
    return program_.Run(args, options);
  }
  // The usual run: in.csv, out.dbf and s.csv, named relative to the program's folder.
  RunResult Convert(std::string_view input, std::string_view structure, const RunOptions& options = {}) {
    Write("in.csv", input);
    Write("s.csv", structure);
    return Run({"in.csv", "out.dbf", "s.csv"}, options);
  }
  std::string Opening() { return "Opening " + program_.File("in.csv") + "...\n"; }
  std::string Success(int total) {
    return "Reading structure description\n" + Opening() + "Reading file...\nProcessed total: " +
           std::to_string(total) + "\nFinished\n";
  }
  // The output file with the header's date bytes checked against today and then zeroed.
  std::string Dbf(std::string_view name = "out.dbf") {
    std::string bytes = Read(name);
    if (bytes.size() < 4) return bytes;
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    EXPECT_EQ(static_cast<unsigned char>(bytes[1]), local.tm_year);
    EXPECT_EQ(static_cast<unsigned char>(bytes[2]), local.tm_mon + 1);
    EXPECT_EQ(static_cast<unsigned char>(bytes[3]), local.tm_mday);
    bytes[1] = bytes[2] = bytes[3] = 0;
    return bytes;
  }
  // The records of a NAME/BORN file, after its 97-byte header, without the final 0x1A.
  std::string Records() {
    std::string bytes = Dbf();
    EXPECT_EQ(bytes.substr(0, 97).substr(8), kNameBornHeader.substr(8));
    EXPECT_EQ(bytes.back(), '\x1a');
    return bytes.size() < 98 ? std::string() : bytes.substr(97, bytes.size() - 98);
  }
  ProgramCopy program_;
};

inline std::string ErrorLine(std::string_view kind, std::string_view message) {
  return "***ERROR: " + std::string(kind) + ": " + std::string(message) + "\n";
}

}  // namespace velkorin::test
