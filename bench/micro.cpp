// Microbenchmarks of the operations on the per-line path of a conversion.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "dbf/MyDBFLite.h"
#include "io/TextInput.h"
#include "tables/CodePageText.h"
#include "tables/DelimitedCutter.h"
#include "tables/MyStrings.h"
#include "tables/TaggedList.h"

namespace velkorin {
namespace {

// A typical input line in Windows-1251: Cyrillic names, a quoted value holding the delimiter,
// two dates and some empty values.
const std::string kLine =
    "123456;\xc8\xe2\xe0\xed\xee\xe2;\xcc\xe0\xf0\xe8\xff;\xcc\xee\xf1\xea\xe2\xe0;"
    "\"\xd0\xee\xe3\xe0 \xe8 \xea\xee\xef\xfb\xf2\xe0; \xce\xce\xce\";12.04.1985;2020-01-15;;"
    "user123456@example.ru;note 830";

// A constant date in place of the clock, so the record benchmark does not depend on the day it
// runs.
platform::Date FixedToday() { return {2026, 12, 16}; }

void BM_ReadLines(benchmark::State& state) {
  const std::string name = (std::filesystem::temp_directory_path() / "velkorin-micro-lines.csv").string();
  {
    // Binary mode keeps each "\r\n" as written; the file is made before the timed loop.
    std::ofstream out(name, std::ios::binary);
    for (int i = 0; i < 100000; ++i) out << kLine << "\r\n";
  }
  // Summed over all iterations, so unlike the line count below it is not multiplied by
  // iterations().
  size_t bytes = 0;
  // One iteration is a full pass over 100000 lines, with opening and closing included in the time.
  for (auto _ : state) {
    TextInput input;
    input.Open(name);
    while (!input.Eof()) bytes += input.ReadLine().size();
    input.Close();
  }
  state.SetItemsProcessed(state.iterations() * 100000);
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
  std::filesystem::remove(name);
}
BENCHMARK(BM_ReadLines);

void BM_AnsiToOem(benchmark::State& state) {
  std::string line;
  for (auto _ : state) {
    // The conversion overwrites line, so each pass needs a fresh copy; otherwise the second would
    // convert bytes already converted. The copy is timed too.
    line.assign(kLine);
    AnsiToOemInPlace(line);
    benchmark::DoNotOptimize(line.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kLine.size()));
}
BENCHMARK(BM_AnsiToOem);

void BM_SplitDelimited(benchmark::State& state) {
  TTaggedList list;
  std::vector<bool> quoted;
  // With the added delimiter all ten values end in one. This line is const, so it is built once,
  // outside the timing.
  const std::string line = kLine + ";";
  for (auto _ : state) {
    benchmark::DoNotOptimize(SplitDelimited(line, ";", list, -1, true, false, true, &quoted));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SplitDelimited);

// The form the record loop uses: the line is cut where it lies.
void BM_SplitDelimitedInPlace(benchmark::State& state) {
  TPieceList pieces;
  std::string line;
  for (auto _ : state) {
    // Cutting in place may change the line, so text and closing delimiter are restored in each
    // pass, within the measured time.
    line.assign(kLine);
    line.push_back(';');
    SplitDelimitedInPlace(line, ";", false, true, pieces);
    benchmark::DoNotOptimize(pieces.data());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SplitDelimitedInPlace);

void BM_AppendRecordWithDates(benchmark::State& state) {
  // Writing to /dev/null keeps disk speed out of the result.
  TMyDBF dbf("/dev/null", FixedToday);
  const char* names[] = {"ID", "NAME", "CITY", "BORN", "JOINED", "EMAIL"};
  const char types[] = {'C', 'C', 'C', 'D', 'D', 'C'};
  const uint8_t sizes[] = {10, 30, 25, 8, 8, 40};
  for (int i = 0; i < 6; ++i) dbf.Fields.Add(names[i], types[i], sizes[i]);
  dbf.WriteStructure();
  // Both dates have the shape PutUsualDate accepts, one day first and one year first: their digits
  // would be stored as 19850412 and 20200115.
  const char* texts[] = {"123456", "\x88\xa2\xa0\xad\xae\xa2", "\x8c\xae\xe1\xaa\xa2\xa0",
                         "12.04.1985", "2020-01-15", "user123456@example.ru"};
  std::vector<TMyDBF::TValue> values;
  // Each text carries the index at which its field was added above.
  for (int i = 0; i < 6; ++i) values.push_back({texts[i], i});
  for (auto _ : state) dbf.AppendRecord(values, false);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AppendRecordWithDates);

}  // namespace
}  // namespace velkorin

BENCHMARK_MAIN();
