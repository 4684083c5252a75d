// What the driver keeps for one conversion run.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "app/Options.h"
#include "dbf/MyDBFLite.h"
#include "io/Console.h"
#include "io/TextInput.h"
#include "tables/MyTablesLite.h"
#include "tables/TaggedList.h"

namespace velkorin {

struct RunState {
  explicit RunState(Console& out) : console(out) {}

  // Releases the DBF writer (completing the file), then the input, the header list and the
  // structure table, as far as they were acquired. Raises the first failure after all ran.
  void Release();

  Console& console;
  Options options;
  std::string nameBase;  // what relative names are taken against
  std::string inputPath;
  std::string outputPath;
  std::string structurePath;

  TTaggedList headerList;  // input column names; tag = the structure row fed, or -1
  std::unique_ptr<TMyTable> structure;
  int32_t colNameCSV = -1;
  int32_t colNameDBF = -1;
  int32_t colType = -1;
  int32_t colSize = -1;
  int32_t colDefault = -1;
  int32_t colConvert = -1;
  int32_t colFormat = -1;  // optional: how D and N values are written

  TextInput input;
  TextEncoding encoding = TextEncoding::Ansi;
  char quoteChar = '\0';
  char delimiter = '\0';
  std::unique_ptr<TMyDBF> dbf;
  uint8_t languageDriver = 0;  // the DBF header's code-page mark, 0 for none
  int64_t lineCounter = 0;  // wide: an input of more than 2^31 lines still counts right
  uint32_t lastTick = 0;
};

}  // namespace velkorin
