// A BtFetchNext loop over 10^5 records through libisamgate.so against the
// same loop through the statically linked record-access library, on the
// same file in one run.  The library's exports forward to its own copy of
// the same functions under a catch-all, so the two should be as fast.
// Beside them the same walk straight through the record manager's BTRCALL
// (get-first, then get-next by key 0): what the record-access layer costs
// over the calls it makes.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "btrv/core/btapi.h"

namespace {

constexpr int32_t kRecords = 100000;
constexpr int32_t kPerTransaction = 10000;
constexpr int32_t kLong = 1;
constexpr int32_t kEndOfFile = 9;

// The few Bt functions the loop needs, from one of the two libraries.
struct Api {
  decltype(&BtOpenDataBaseSimple) open;
  decltype(&BtOpenTable) openTable;
  decltype(&BtReset) reset;
  decltype(&BtFetchNext) fetchNext;
  decltype(&BtCloseTable) closeTable;
  decltype(&BtCloseDataBase) close;
};

const Api staticApi{BtOpenDataBaseSimple, BtOpenTable,  BtReset,
                    BtFetchNext,          BtCloseTable, BtCloseDataBase};

template <class F>
F symbol(void* lib, const char* name) {
  void* f = dlsym(lib, name);
  if (!f) throw std::runtime_error(std::string("libisamgate.so lacks ") + name);
  return reinterpret_cast<F>(f);
}

const Api& isamgateApi() {
  static const Api api = [] {
    void* lib = dlopen(KT_ISAMGATE_LIB, RTLD_NOW | RTLD_LOCAL);
    if (!lib) throw std::runtime_error(dlerror());
    return Api{symbol<decltype(Api::open)>(lib, "BtOpenDataBaseSimple"),
               symbol<decltype(Api::openTable)>(lib, "BtOpenTable"),
               symbol<decltype(Api::reset)>(lib, "BtReset"),
               symbol<decltype(Api::fetchNext)>(lib, "BtFetchNext"),
               symbol<decltype(Api::closeTable)>(lib, "BtCloseTable"),
               symbol<decltype(Api::close)>(lib, "BtCloseDataBase")};
  }();
  return api;
}

// The dictionary "bank" (structure "acct" of 40 bytes, key 0 on Num) and
// its table of kRecords records, made once through the static library.
struct Bank {
  std::string dir;

  Bank() {
    char tmpl[] = "/tmp/isamgate-bench-XXXXXX";
    if (!mkdtemp(tmpl)) throw std::runtime_error("no temporary directory");
    dir = tmpl;
    writeDictionary();
    fill();
  }
  ~Bank() { std::filesystem::remove_all(dir); }

  void writeDictionary() const {
    FILE* mkdict = popen((std::string(KT_MKDICT " ") + dir + "/bank.dbt").c_str(), "w");
    if (!mkdict) throw std::runtime_error("mkdict cannot be started");
    std::fputs(
        "struct acct\n"
        "field Num LONG 4\n"
        "field Name STRING 20\n"
        "field Sum NUMERIC 16 point=2\n"
        "segment Num INTEGER flags=0x100\n",
        mkdict);
    if (pclose(mkdict) != 0) throw std::runtime_error("mkdict failed");
  }

  void fill() const {
    BtDatabase* db = BtOpenDataBaseSimple("bank", dir.c_str(), 0, nullptr);
    if (!db || BtCreateTable(db, "acct", nullptr) != 0) throw std::runtime_error("no table");
    BtTable* t = BtOpenTable(db, "acct", 0, 0, nullptr);
    int32_t num = 0;
    if (!t || !BtBindField(t, "Num", &num, kLong, sizeof num)) throw std::runtime_error("no table");
    for (int32_t i = 0; i < kRecords; ++i) {
      if (i % kPerTransaction == 0) BtBeginTransaction(db, 0);
      num = i;
      if (BtInsert(t) != 0) throw std::runtime_error("insert failed");
      if (i % kPerTransaction == kPerTransaction - 1) BtEndTransaction(db);
    }
    BtCloseTable(t);
    BtCloseDataBase(db);
  }
};

const Bank& bank() {
  static const Bank b;
  return b;
}

using Btrcall = int16_t (*)(uint16_t, void*, void*, uint32_t*, void*, uint8_t, int8_t);

Btrcall btrcall() {
  static const Btrcall call = [] {
    void* lib = dlopen(KT_KTBTRV_LIB, RTLD_NOW | RTLD_LOCAL);
    if (!lib) throw std::runtime_error(dlerror());
    void* f = dlsym(lib, "BTRCALL");
    if (!f) throw std::runtime_error("libktbtrv.so lacks BTRCALL");
    return reinterpret_cast<Btrcall>(f);
  }();
  return call;
}

// The table's file: the one in the bank's directory that is neither the
// dictionary nor a sidecar of SQLite or the record manager.
std::string tableFile() {
  for (const auto& e : std::filesystem::directory_iterator(bank().dir)) {
    std::string name = e.path().filename();
    if (name != "bank.dbt" && name.find('-') == std::string::npos) return e.path();
  }
  throw std::runtime_error("no table file");
}

void BM_FetchNextBtrcall(benchmark::State& state) {
  Btrcall call = btrcall();
  std::string name = tableFile() + '\0';
  uint8_t pos[128] = {};
  char data[4096], key[255];
  uint32_t len = 0;
  if (call(0, pos, nullptr, &len, name.data(), uint8_t(name.size()), -2) != 0) {
    state.SkipWithError("the file does not open");
    return;
  }
  for (auto _ : state) {
    int32_t fetched = 0;
    int16_t status;
    len = sizeof data;
    for (status = call(12, pos, data, &len, key, sizeof key, 0); status == 0;
         status = call(6, pos, data, &len, key, sizeof key, 0)) {
      ++fetched;
      len = sizeof data;
    }
    if (status != kEndOfFile || fetched != kRecords) state.SkipWithError("short fetch");
    benchmark::DoNotOptimize(fetched);
  }
  state.SetItemsProcessed(state.iterations() * kRecords);
  call(1, pos, nullptr, &len, nullptr, 0, 0);
}

// One iteration: every record by key 0, from the first to the end.
void fetchAll(benchmark::State& state, const Api& api) {
  BtDatabase* db = api.open("bank", bank().dir.c_str(), 1, nullptr);
  BtTable* t = db ? api.openTable(db, "acct", -2, 0, nullptr) : nullptr;
  if (!t) {
    state.SkipWithError("the table does not open");
    return;
  }
  for (auto _ : state) {
    api.reset(t);
    int32_t fetched = 0, status;
    while ((status = api.fetchNext(t)) == 0) ++fetched;
    if (status != kEndOfFile || fetched != kRecords) state.SkipWithError("short fetch");
    benchmark::DoNotOptimize(fetched);
  }
  state.SetItemsProcessed(state.iterations() * kRecords);
  api.closeTable(t);
  api.close(db);
}

void BM_FetchNextStatic(benchmark::State& state) { fetchAll(state, staticApi); }
void BM_FetchNextIsamgate(benchmark::State& state) { fetchAll(state, isamgateApi()); }

BENCHMARK(BM_FetchNextStatic)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FetchNextIsamgate)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FetchNextBtrcall)->Unit(benchmark::kMillisecond);

}  // namespace
