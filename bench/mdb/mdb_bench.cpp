// Precache of a record-manager file of 10^4 and 10^5 records of 16 bytes (a
// unique INTEGER key in an order unrelated to positions, a 12-byte tail)
// beside a plain get-first / get-next walk of the same file through
// BTRCALL; memory get-equal on the same keys beside std::multimap::find.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>

#include "btrv/btrvcall.h"
#include "btrv/btrvcalllock.h"
#include "btrv/btrvfile.h"
#include "ktbtrv/ktbtrv.h"
#include "mdb/bmdb.h"

namespace {

// Has to equal the field lengths in layout(), 4 + 12, because the disk file and the memory file
// hold the same records.
constexpr uint32_t kRecordLength = 16;

// Maps 0..n-1 onto itself in a scattered order: with n = 10,000, 1 gives 5761 and 2 gives 1522.
// The keys stay distinct as long as n shares no factor with the multiplier, which holds for powers
// of ten, and the unique key depends on that. The product needs 64 bits, since cutting it to 32
// before the remainder could make two keys equal. n must not be 0.
uint32_t scatter(uint32_t i, uint32_t n) {
  return static_cast<uint32_t>((uint64_t{i} * 2654435761u) % n);
}

// Low byte first whatever the machine's own order: 0x100 becomes the bytes 00 01.
std::string le16(uint16_t v) { return {char(v & 0xFF), char(v >> 8)}; }

// The record manager as a program binds it, for the raw walk.
BtrCallFn btrCall() {
  static void* const lib = dlopen(KT_BIN_DIR "/libktbtrv.so", RTLD_NOW | RTLD_LOCAL);
  if (!lib) throw std::runtime_error(dlerror());
  return reinterpret_cast<BtrCallFn>(dlsym(lib, "BTRCALL"));
}

// A file of n records, made once per size and kept for the run.
const std::string& fileOf(uint32_t n) {
  static std::map<uint32_t, std::string> made;
  // A reference into the map, so the assignment below also fills the cache. References to std::map
  // elements survive later insertions, which keeps the returned path valid when another size is
  // added.
  auto& path = made[n];
  if (!path.empty()) return path;
  // The process id keeps runs at the same time from sharing a file.
  path = (std::filesystem::temp_directory_path() /
          ("mdb_bench_" + std::to_string(getpid()) + "_" + std::to_string(n) + ".btr"))
             .string();
  const BtrCallFn call = btrCall();
  std::string layout = le16(kRecordLength) + le16(4096) + le16(1) + std::string(10, '\0') +
                       le16(1) + le16(4) + le16(0x100) + std::string(4, '\0') + char(1) +
                       std::string(5, '\0');
  uint8_t pos[128] = {};
  // The terminator is part of the string, so name.size() counts it. That length is passed as one
  // byte, so path and terminator together must not exceed 255.
  std::string name = path + '\0';
  uint32_t len = static_cast<uint32_t>(layout.size());
  call(14, pos, layout.data(), &len, name.data(), static_cast<uint8_t>(name.size()), 0);
  len = 0;
  call(0, pos, nullptr, &len, name.data(), static_cast<uint8_t>(name.size()), 0);
  call(19, pos, nullptr, &len, nullptr, 0, 0);
  char rec[kRecordLength], key[4];
  for (uint32_t i = 0; i < n; ++i) {
    const uint32_t v = scatter(i, n);
    // Dots fill the whole record first, then the key overwrites the first four bytes, leaving the
    // 12-byte tail.
    std::memset(rec, '.', sizeof rec);
    std::memcpy(rec, &v, 4);
    len = kRecordLength;
    call(2, pos, rec, &len, key, 4, 0);
  }
  call(20, pos, nullptr, &len, nullptr, 0, 0);
  call(1, pos, nullptr, &len, nullptr, 0, 0);
  return path;
}

// Field 0, the 4-byte Code, is the only key segment and is unique. The caller owns the template
// and releases it with mdbTemplateFree.
MdbTemplate* layout() {
  MdbTemplate* t = mdbTemplateNew(0);
  mdbTemplateAddField(t, "Code", kMdbTypeInteger, 4, -1);
  mdbTemplateAddField(t, "Tail", kMdbTypeString, 12, -1);
  mdbTemplateAddSegment(mdbTemplateAddKey(t, kMdbKeyUnique), 0, 0);
  return t;
}

// Held as a function static in precache, so the setup runs once however often the benchmark
// function is called. The last argument of setenv replaces a value inherited from the environment.
struct Runtime {
  Runtime() {
    setenv("KT_BTRV_REQUESTER", KT_BIN_DIR "/libktbtrv.so", 1);
    btrvCallLockInit();
    btrvFileListInit();
  }
};

void rawWalk(benchmark::State& state) {
  const auto n = static_cast<uint32_t>(state.range(0));
  const std::string name = fileOf(n) + '\0';
  const BtrCallFn call = btrCall();
  uint8_t pos[128] = {};
  uint32_t len = 0;
  std::string nameBuf = name;
  call(0, pos, nullptr, &len, nameBuf.data(), static_cast<uint8_t>(nameBuf.size()), 0);
  char rec[kRecordLength], key[4];
  for (auto _ : state) {
    uint32_t count = 0;
    // len is passed by address and may come back changed, so it is set to the buffer size again
    // before both get-first and get-next. Any status but 0 ends the walk; the count then shows
    // whether it stopped early.
    for (int16_t s = (len = kRecordLength, call(12, pos, rec, &len, key, 4, 0)); s == 0;
         len = kRecordLength, s = call(6, pos, rec, &len, key, 4, 0))
      ++count;
    if (count != n) state.SkipWithError("short walk");
  }
  call(1, pos, nullptr, &len, nullptr, 0, 0);
  state.SetItemsProcessed(state.iterations() * n);
}

void precache(benchmark::State& state) {
  static Runtime runtime;
  const auto n = static_cast<uint32_t>(state.range(0));
  BtrvFile* file = nullptr;
  btrvOpen(&file, fileOf(n).c_str(), 0, kRecordLength, 4, 0, nullptr, nullptr, nullptr, nullptr);
  MdbTemplate* t = layout();
  BtrvFile* mem = nullptr;
  btrvCreateMemFile(&mem, t, "bench");
  btrvAssignMemFile(mem, file);
  for (auto _ : state) {
    if (btrvPrecacheMemFile(mem, false) != 0) state.SkipWithError("precache failed");
    // Clearing is kept out of the measured time, but it has to happen so that the next precache
    // starts from an empty memory file.
    state.PauseTiming();
    btrvClearMemFile(mem);
    state.ResumeTiming();
  }
  btrvClose(&mem);
  btrvClose(&file);
  mdbTemplateFree(t);
  state.SetItemsProcessed(state.iterations() * n);
}

void memoryGetEqual(benchmark::State& state) {
  const auto n = static_cast<uint32_t>(state.range(0));
  MdbTemplate* t = layout();
  MdbRecordset* rs = mdbCreateRecordsetEx(t, nullptr);
  MdbCursor* c = mdbCursorNew(rs);
  for (uint32_t i = 0; i < n; ++i) {
    const uint32_t v = scatter(i, n);
    std::memset(c->buffer, '.', kRecordLength);
    std::memcpy(c->buffer, &v, 4);
    mdbInsertEx(c, 0, nullptr);
  }
  uint32_t i = 0;
  for (auto _ : state) {
    // Repeats the insertion sequence and starts over after n look-ups, so each key asked for is
    // one that was inserted. The cursor's buffer carries the key in, in the same four bytes the
    // inserts used.
    const uint32_t v = scatter(i++ % n, n);
    std::memcpy(c->buffer, &v, 4);
    benchmark::DoNotOptimize(mdbGetEQ(c));
  }
  // Released in reverse order of creation: the cursor was made on the recordset, and the recordset
  // from the template.
  mdbCursorFree(c);
  mdbDeleteRecordsetEx(rs, nullptr, nullptr);
  mdbTemplateFree(t);
}

void multimapFind(benchmark::State& state) {
  const auto n = static_cast<uint32_t>(state.range(0));
  std::multimap<int32_t, std::string> records;
  for (uint32_t i = 0; i < n; ++i)
    records.emplace(static_cast<int32_t>(scatter(i, n)), std::string(kRecordLength, '.'));
  std::string buffer(kRecordLength, '\0');
  uint32_t i = 0;
  for (auto _ : state) {
    const auto at = records.find(static_cast<int32_t>(scatter(i++ % n, n)));
    // No test against end() is needed, because scatter yields the same keys here as in the filling
    // loop. Copying the record out makes reading it part of the measured time.
    std::memcpy(buffer.data(), at->second.data(), kRecordLength);
    benchmark::DoNotOptimize(buffer);
  }
}

// The first two handle the whole file in each iteration and report milliseconds; the look-ups do
// one key per iteration and keep the default nanoseconds.
BENCHMARK(rawWalk)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(precache)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(memoryGetEqual)->Arg(10000)->Arg(100000);
BENCHMARK(multimapFind)->Arg(10000)->Arg(100000);

}  // namespace
