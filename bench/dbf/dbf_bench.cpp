// The DBF engine against shapelib's DBF functions: appending and scanning
// tables of one layout (NAME C 20, AMT N 12.2, DAY D), and inserts before
// the first record.  Files go to TMPDIR (or /tmp).
#include <benchmark/benchmark.h>
#include <shapefil.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ktl/ktldbf.h"

namespace {

// The process id keeps parallel runs apart, and the tag keeps the benchmarks of one run apart. An
// empty TMPDIR counts as unset.
std::string benchFile(const char* tag) {
  const char* dir = std::getenv("TMPDIR");
  return std::string(dir && *dir ? dir : "/tmp") + "/dbf_bench_" + tag + "_" +
         std::to_string(::getpid()) + ".dbf";
}

// Both writers use this layout; shapelibAppend repeats it by hand, so a change here must be made
// there too.
const DbfFieldDesc kLayout[3] = {dbfFieldDesc("NAME", 'C', 20), dbfFieldDesc("AMT", 'N', 12, 2),
                                 dbfFieldDesc("DAY", 'D', 8)};

// Quarters are exact in binary and need two decimals at most, so AMT loses nothing: i = 99999
// gives 24999.75, and i = 100000 starts again at 0.
double amountOf(int64_t i) { return double(i % 100000) / 4.0; }

void engineAppend(const std::string& path, int64_t n) {
  if (dbfCreate(path.c_str(), 3, kLayout) != 0) std::abort();
  DbfTable* t = nullptr;
  if (dbfOpenW(path.c_str(), &t, true) != 0) std::abort();
  // The record length counts the leading deletion flag of a DBF record, which the buffer leaves
  // out: 20 + 12 + 8 = 40 bytes of fields.
  std::vector<char> rec(size_t(t->recLength) - 1);
  char name[32];
  for (int64_t i = 0; i < n; ++i) {
    const int len = std::snprintf(name, sizeof name, "Client %lld", static_cast<long long>(i));
    dbfPutText(t, rec.data(), 0, name, size_t(len));
    dbfPutNumber(t, rec.data(), 1, amountOf(i));
    // Days stop at 28 so that any month accepts them: i = 30 gives month 7, day 3.
    dbfPutDate(t, rec.data(), 2, 2024, int(i % 12) + 1, int(i % 28) + 1);
    // Records count from 1, so i + 1 lies one past the current end and the write appends. The same
    // call with 1 inserts in BM_Engine_InsertFront.
    if (dbfWriteRec(t, uint32_t(i + 1), rec.data()) != 0) std::abort();
  }
  if (dbfClose(t) != 0) std::abort();
}

// Writes the same values as engineAppend, but shapelib numbers records from 0 and takes one call
// per field instead of a finished record.
void shapelibAppend(const std::string& path, int64_t n) {
  DBFHandle h = DBFCreate(path.c_str());
  if (!h) std::abort();
  DBFAddField(h, "NAME", FTString, 20, 0);
  DBFAddField(h, "AMT", FTDouble, 12, 2);
  DBFAddNativeFieldType(h, "DAY", 'D', 8, 0);
  char name[32], day[16];
  for (int64_t i = 0; i < n; ++i) {
    std::snprintf(name, sizeof name, "Client %lld", static_cast<long long>(i));
    // The date goes in as the eight digits a D field stores, with month and day computed as in
    // engineAppend.
    std::snprintf(day, sizeof day, "2024%02d%02d", int(i % 12) + 1, int(i % 28) + 1);
    DBFWriteStringAttribute(h, int(i), 0, name);
    DBFWriteDoubleAttribute(h, int(i), 1, amountOf(i));
    DBFWriteStringAttribute(h, int(i), 2, day);
  }
  DBFClose(h);
}

void BM_Engine_Append(benchmark::State& state) {
  const std::string path = benchFile("ea");
  // Creating and closing the file are timed along with the records, on both sides.
  for (auto _ : state) engineAppend(path, state.range(0));
  state.SetItemsProcessed(state.iterations() * state.range(0));
  ::unlink(path.c_str());
}

void BM_Shapelib_Append(benchmark::State& state) {
  const std::string path = benchFile("sa");
  for (auto _ : state) shapelibAppend(path, state.range(0));
  state.SetItemsProcessed(state.iterations() * state.range(0));
  ::unlink(path.c_str());
}

void BM_Engine_Scan(benchmark::State& state) {
  const std::string path = benchFile("es");
  // The table is written before the loop, so the timing covers opening, reading and closing it.
  engineAppend(path, state.range(0));
  for (auto _ : state) {
    DbfTable* t = nullptr;
    if (dbfOpenW(path.c_str(), &t, false) != 0) std::abort();
    uint32_t count = 0;
    dbfRecCount(t, &count);
    std::vector<char> rec(size_t(t->recLength) - 1);
    // The offset counts from the start of rec, which has no deletion flag. It is looked up once
    // per scan because it is the same for every record.
    const int off = dbfFieldOffset(t, 1);
    double sum = 0;
    bool deleted = false;
    for (uint32_t r = 1; r <= count; ++r) {
      if (dbfReadRec(t, r, false, rec.data(), &deleted) != 0) std::abort();
      // 12 is the width of AMT in kLayout; the number is parsed from its text, as shapelib does
      // for its double attribute.
      sum += dbfNumberOf(std::string(rec.data() + off, 12));
    }
    // The sum has no other use, so without this the compiler could drop the parsing.
    benchmark::DoNotOptimize(sum);
    dbfClose(t);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  ::unlink(path.c_str());
}

void BM_Shapelib_Scan(benchmark::State& state) {
  const std::string path = benchFile("ss");
  // Written by the engine here too, so that both scans read the same records.
  engineAppend(path, state.range(0));
  for (auto _ : state) {
    DBFHandle h = DBFOpen(path.c_str(), "rb");
    if (!h) std::abort();
    const int n = DBFGetRecordCount(h);
    double sum = 0;
    for (int i = 0; i < n; ++i) sum += DBFReadDoubleAttribute(h, i, 1);
    benchmark::DoNotOptimize(sum);
    DBFClose(h);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  ::unlink(path.c_str());
}

// k records inserted one by one before record 1 of a table of 10^5: each
// moves the whole file.
void BM_Engine_InsertFront(benchmark::State& state) {
  const std::string path = benchFile("ei");
  const int64_t k = state.range(0);
  for (auto _ : state) {
    // The table is rebuilt outside the timing. Without it an iteration would start from the longer
    // table left by the one before.
    state.PauseTiming();
    engineAppend(path, 100000);
    state.ResumeTiming();
    DbfTable* t = nullptr;
    if (dbfOpenW(path.c_str(), &t, true) != 0) std::abort();
    // One blank record serves all k inserts, since the cost measured is the moving of the records
    // behind it.
    std::vector<char> rec(size_t(t->recLength) - 1, ' ');
    for (int64_t i = 0; i < k; ++i)
      if (dbfWriteRec(t, 1, rec.data()) != 0) std::abort();
    if (dbfClose(t) != 0) std::abort();
  }
  // Items are the inserts, not the records moved: k = 16 counts 16 per iteration.
  state.SetItemsProcessed(state.iterations() * k);
  ::unlink(path.c_str());
}

}  // namespace

BENCHMARK(BM_Engine_Append)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Shapelib_Append)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Engine_Scan)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Shapelib_Scan)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Engine_InsertFront)->Arg(1)->Arg(4)->Arg(16)->Unit(benchmark::kMillisecond);
