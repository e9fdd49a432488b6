// The record browser on an 80 x 25 headless console paging through the
// demo file of condemo mkdemo (10^5 and 10^6 records), on key 0 and on key
// 1 (names with duplicates), beside two loops over the same file and key:
// BtFetchNext through the Bt API, and BTRCALL with one get-next and one
// get-direct per record (the positions read once beforehand).  The
// browser's figures count the records a PgDn brings onto the screen; its
// Ctrl-PgDn + Ctrl-PgUp pair is timed per pair.  maxrss_kb is the
// process's peak resident size after the run.
//
// Marking: Alt-Gray+ marking every record of the file one by one beside a
// BtFetchNext pass over it; F8 deleting every record of a fresh file, all
// marked, beside a BTRCALL loop of get-direct and delete over a fresh file
// of the same records.
//
// Filtered: the browser's filter condition DAY = 01.01.2024 (1 record in
// 84, about 1 %) installed as the file's skip filter, the list paged with
// PgDn from the first passing record to the end, beside a BtFetchNext
// loop over the whole file applying the same fltTestValue test to each
// record; both are timed per pass over the file.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "btrv/btrvcalllock.h"
#include "btrv/btrvfile.h"
#include "btrv/btrvthread.h"
#include "btrv/core/btapi.h"
#include "btrv/dict/dict.h"
#include "console/conheadless.h"
#include "console/conkeyscript.h"
#include "core/fieldtype.h"
#include "dates/dates.h"
#include "ktbtrv.h"
#include "ui/con/conopen.h"
#include "ui/con/constate.h"
#include "ui/data/browse/browsemark.h"
#include "ui/data/browse/browsepanel.h"
#include "ui/data/browse/browserows.h"
#include "ui/data/browse/browserun.h"
#include "ui/data/browse/sortfilter.h"
#include "ui/data/mass/markkeys.h"
#include "ui/data/mass/massdelete.h"
#include "ui/panel/panelbits.h"

namespace {

constexpr int kPgDn = 337, kCtrlPgUp = 388, kCtrlPgDn = 374, kF8 = 322;
constexpr int kRecordLength = 47;
constexpr int kDayColumn = 3, kDayAt = 43;
constexpr DateRec kFilterDay{1, 1, 2024};

// The demo file of n records, made once per run.
struct Demo {
  std::string dir, path;
  explicit Demo(long n) {
    char tmpl[] = "/tmp/screens-XXXXXX";
    dir = mkdtemp(tmpl);
    const std::string count = std::to_string(n), folder = dir + "/d";
    const pid_t child = fork();
    if (child == 0) {
      execl(KT_CONDEMO, KT_CONDEMO, "mkdemo", folder.c_str(), count.c_str(), nullptr);
      _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error("mkdemo failed");
    path = folder + "/demo.dbt";
  }
  ~Demo() { std::filesystem::remove_all(dir); }
};

Demo& demo(long n) {
  static std::map<long, std::unique_ptr<Demo>> made;
  auto& d = made[n];
  if (!d) d = std::make_unique<Demo>(n);
  return *d;
}

void maxRss(benchmark::State& state) {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["maxrss_kb"] = static_cast<double>(usage.ru_maxrss);
}

// The record layer stays started for the whole run: outside a run it answers
// 20 (inactive) to the Bt API as to every caller, and each browser's own
// start and end only add and drop a reference.
struct RecordLayer {
  RecordLayer() {
    btrvStatusInit();
    btrvFileListInit();
    btrvCallLockInit();
  }
} recordLayer;

// The record layer, a console and a browser of the demo file on key.
struct Browser {
  BtrvFile* file = nullptr;
  BrowsePanel* browser = nullptr;
  Browser(const Demo& d, int32_t key, bool readOnly = true, const std::string& keys = "") {
    btrvStatusInit();
    btrvFileListInit();
    btrvCallLockInit();
    dictInit();
    const std::string folder = d.path.substr(0, d.path.rfind('/'));
    dictSetDirs(folder.c_str());
    dictSetPath("demo");
    if (btrvOpen(&file, d.path.c_str(), 0, 4096, 255, key, nullptr, nullptr, nullptr, nullptr))
      throw std::runtime_error("open failed");
    std::deque<ConScriptItem> script;
    std::string bad;
    if (!conParseKeyScript(keys, script, bad)) throw std::runtime_error("bad key " + bad);
    conInstallBackend(std::make_unique<HeadlessConsole>(ConSize{80, 25}, ConSize{80, 25}, "", "",
                                                        std::move(script)));
    conOpen(-1);
    browser = browseCreate(kFrameDouble << 8, -1, -1, 0, 0, nullptr, 0, nullptr, nullptr, file,
                           nullptr, 0, readOnly, "demo", 0);
    if (!browser || browsePrepare(browser, 0) != 0 || browseFillRows(browser) != 0)
      throw std::runtime_error("browser failed");
  }
  ~Browser() {
    browseFree(browser);
    conClose();
    btrvClose(&file);
    dictDone();
    btrvCallLockDone();
    btrvFileListDone();
    btrvStatusDone();
  }
  void key(int code) {
    browseNavKey(code, browser);
    browseFillRows(browser);
  }
};

// The demo file as a table of the Bt API on a key.
struct BtDemoTable {
  BtDatabase* db = nullptr;
  BtTable* table = nullptr;
  BtDemoTable(const Demo& d, int32_t key) {
    const std::string folder = d.path.substr(0, d.path.rfind('/'));
    BtErrorInfo info{};
    db = BtOpenDataBaseSimple((folder + "/demo.def").c_str(), folder.c_str(), 1, &info);
    if (!db) throw std::runtime_error("database failed");
    table = BtOpenTable(db, "demo.dbt", 0, key, nullptr);
    if (!table) {
      BtCloseDataBase(db);
      throw std::runtime_error("table failed");
    }
  }
  ~BtDemoTable() {
    BtCloseTable(table);
    BtCloseDataBase(db);
  }
  BtDemoTable(const BtDemoTable&) = delete;
  BtDemoTable& operator=(const BtDemoTable&) = delete;
};

void BM_BrowsePgDn(benchmark::State& state) {
  Browser b(demo(state.range(0)), static_cast<int32_t>(state.range(1)));
  int64_t shown = 0;
  for (auto _ : state) {
    if (b.browser->browse.rowFlags & kBrowseAtLast) {
      state.PauseTiming();
      b.key(kCtrlPgUp);
      state.ResumeTiming();
    }
    b.key(kPgDn);
    shown += b.browser->list.rows - 1;
  }
  state.SetItemsProcessed(shown);
  maxRss(state);
}

void BM_BrowseCtrlEnds(benchmark::State& state) {
  Browser b(demo(state.range(0)), static_cast<int32_t>(state.range(1)));
  for (auto _ : state) {
    b.key(kCtrlPgDn);
    b.key(kCtrlPgUp);
  }
  maxRss(state);
}

void BM_BtFetchNext(benchmark::State& state) {
  const Demo& d = demo(state.range(0));
  const BtDemoTable table(d, static_cast<int32_t>(state.range(1)));
  BtTable* t = table.table;
  int64_t read = 0;
  for (auto _ : state) {
    if (BtFetchNext(t) != 0) {
      BtReset(t);
      BtFetchNext(t);
    }
    ++read;
  }
  state.SetItemsProcessed(read);
  maxRss(state);
}

void BM_BtrcallNextDirect(benchmark::State& state) {
  const Demo& d = demo(state.range(0));
  uint8_t pos[128];
  std::string name = d.path + '\0', data(4096, '\0'), key(255, '\0');
  uint32_t len = 0;
  if (BTRCALL(0, pos, nullptr, &len, name.data(), uint8_t(name.size()), 0) != 0)
    throw std::runtime_error("open failed");
  const auto keyNum = static_cast<int8_t>(state.range(1));
  auto call = [&](uint16_t op) {
    len = kRecordLength;
    return BTRCALL(op, pos, data.data(), &len, key.data(), 255, keyNum);
  };
  std::vector<uint32_t> positions;
  for (int16_t s = call(12); s == 0; s = call(6)) {
    len = 4;
    BTRCALL(22, pos, data.data(), &len, key.data(), 255, keyNum);
    positions.push_back(uint32_t(uint8_t(data[0])) | uint32_t(uint8_t(data[1])) << 8 |
                        uint32_t(uint8_t(data[2])) << 16 | uint32_t(uint8_t(data[3])) << 24);
  }
  call(12);
  std::size_t at = 0;
  int64_t read = 0;
  for (auto _ : state) {
    if (call(6) != 0) {
      call(12);
      at = 0;
    }
    const uint32_t p = positions[at++ % positions.size()];
    std::memcpy(data.data(), &p, 4);
    call(23);
    ++read;
  }
  state.SetItemsProcessed(read);
  BTRCALL(1, pos, nullptr, &len, nullptr, 0, 0);
  maxRss(state);
}

// One pass of PgDn from the first passing record to the end.
void BM_BrowseFilteredToEnd(benchmark::State& state) {
  const long n = state.range(0);
  Browser b(demo(n), 0, false);
  if (!sfAddCondition(b.browser, kDayColumn, kDayColumn, &kFilterDay, sizeof kFilterDay, 0))
    throw std::runtime_error("condition failed");
  int64_t passes = 0, pages = 0;
  for (auto _ : state) {
    state.PauseTiming();
    b.key(kCtrlPgUp);
    state.ResumeTiming();
    while (!(b.browser->browse.rowFlags & kBrowseAtLast)) {
      b.key(kPgDn);
      ++pages;
    }
    ++passes;
  }
  state.SetItemsProcessed(passes * n);
  state.counters["pages"] = static_cast<double>(pages) / static_cast<double>(passes);
  maxRss(state);
}

// The whole file through BtFetchNext, each record tested by fltTestValue.
void BM_BtFetchNextFiltered(benchmark::State& state) {
  const long n = state.range(0);
  const Demo& d = demo(n);
  const BtDemoTable table(d, 0);
  BtTable* t = table.table;
  int32_t length = 0;
  auto* record = static_cast<uint8_t*>(BtGetRecBuffer(t, &length));
  PanelField day{};
  day.valueType = FT_DATE;
  day.value = record + kDayAt;
  Panel panel{};
  panel.fields = &day;
  panel.fieldCount = 1;
  const FilterCond cond{&panel, 0, day.value, &kFilterDay, 0, FT_DATE, 0};
  int64_t passes = 0, passed = 0;
  for (auto _ : state) {
    BtReset(t);
    while (BtFetchNext(t) == 0) passed += fltTestValue(&cond) == 0;
    ++passes;
  }
  state.SetItemsProcessed(passes * n);
  state.counters["passed"] = static_cast<double>(passed) / static_cast<double>(passes);
  maxRss(state);
}

// Alt-Gray+: every record of the file marked one by one, in key order,
// each with its key copy and a copy of its bytes.
void BM_BrowseMarkAll(benchmark::State& state) {
  const long n = state.range(0);
  Browser b(demo(n), 0);
  int64_t marked = 0;
  for (auto _ : state) {
    browseMarkAll(b.browser, 1);
    marked += browseMarkCount(b.browser->browse.marking);
  }
  state.SetItemsProcessed(marked);
  maxRss(state);
}

// One pass of BtFetchNext over the whole file on key 0.
void BM_BtFetchNextPass(benchmark::State& state) {
  const long n = state.range(0);
  const Demo& d = demo(n);
  const BtDemoTable table(d, 0);
  BtTable* t = table.table;
  int64_t read = 0;
  for (auto _ : state) {
    BtReset(t);
    while (BtFetchNext(t) == 0) ++read;
  }
  state.SetItemsProcessed(read);
  maxRss(state);
}

// F8 over every record of a fresh demo file of n records, all marked
// beforehand (not timed): the question answered, the progress window
// closed at the end.
void BM_BrowseMassDelete(benchmark::State& state) {
  const long n = state.range(0);
  int64_t deleted = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const Demo fresh(n);
    Browser b(fresh, 0, false, "\"Д\" Esc");
    browseMarkAll(b.browser, 1);
    state.ResumeTiming();
    massRunMarked(&b.browser->list.rowPanel, massDeleteProc, nullptr, kF8);
    state.PauseTiming();
    deleted += n - static_cast<int64_t>(browseMarkCount(b.browser->browse.marking));
    state.ResumeTiming();
  }
  state.SetItemsProcessed(deleted);
  maxRss(state);
}

// The same records of a fresh file through BTRCALL: get-direct and delete.
void BM_BtrcallDirectDelete(benchmark::State& state) {
  const long n = state.range(0);
  int64_t deleted = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const Demo fresh(n);
    uint8_t pos[128];
    std::string name = fresh.path + '\0', data(4096, '\0'), key(255, '\0');
    uint32_t len = 0;
    if (BTRCALL(0, pos, nullptr, &len, name.data(), uint8_t(name.size()), 0) != 0)
      throw std::runtime_error("open failed");
    state.ResumeTiming();
    for (uint32_t p = 1; p <= static_cast<uint32_t>(n); ++p) {
      std::memcpy(data.data(), &p, 4);
      len = kRecordLength;
      if (BTRCALL(23, pos, data.data(), &len, key.data(), 255, 0) == 0 &&
          BTRCALL(4, pos, data.data(), &len, key.data(), 255, 0) == 0)
        ++deleted;
    }
    state.PauseTiming();
    BTRCALL(1, pos, nullptr, &len, nullptr, 0, 0);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(deleted);
  maxRss(state);
}

void Sizes(benchmark::internal::Benchmark* b) {
  for (long n : {100000L, 1000000L})
    for (long key : {0L, 1L}) b->Args({n, key});
}

BENCHMARK(BM_BrowsePgDn)->Apply(Sizes);
BENCHMARK(BM_BrowseCtrlEnds)->Apply(Sizes);
BENCHMARK(BM_BtFetchNext)->Apply(Sizes);
BENCHMARK(BM_BtrcallNextDirect)->Apply(Sizes);
BENCHMARK(BM_BrowseFilteredToEnd)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BtFetchNextFiltered)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BrowseMarkAll)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BtFetchNextPass)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BrowseMassDelete)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BtrcallDirectDelete)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
