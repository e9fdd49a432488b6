// Insert, get-equal, get-next and step-next through BTRCALL, each beside the
// same work done by raw SQLite prepared statements on the same file: the
// statements the record manager's schema needs, nothing of its checks,
// currency or buffers.  Files of 10^4, 10^5 and 10^6 records of 100 bytes,
// with a unique INTEGER key (4 bytes) or a STRING key of 10 bytes whose
// every value ten records share; keys in an order unrelated to positions.
// Last, updates in an exclusive and in a concurrent transaction.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "ktbtrv.h"
#include "recmgrfiles.h"

namespace {

using namespace recmgr;

constexpr int kDups = 10;
enum Kind { kInteger = 0, kString = 1 };

// The key value of record i and its normal form.
std::string keyValue(Kind kind, uint32_t v) {
  if (kind == kInteger) return std::string(reinterpret_cast<const char*>(&v), 4);
  char text[11];
  snprintf(text, sizeof text, "k%09u", v);
  return std::string(text, 10);
}
std::string normalForm(Kind kind, uint32_t v) {
  if (kind == kString) return keyValue(kind, v);
  uint32_t f = v ^ 0x80000000u;
  return std::string{char(f >> 24), char(f >> 16), char(f >> 8), char(f)};
}
std::string record(Kind kind, uint32_t v) {
  std::string r(kRecordLength, '.');
  r.replace(0, kind == kInteger ? 4 : 10, keyValue(kind, v));
  return r;
}

// One file of n records, made once: created through BTRCALL, filled in one
// transaction of raw statements.
struct Fixture {
  std::string dir, path;
  uint32_t n;
  Kind kind;
  uint32_t values;  // distinct key values
  // Inserts so far: every run of an insert benchmark goes on with new keys.
  uint32_t inserted = 0;

  Fixture(uint32_t count, Kind k)
      : n(count), kind(k), values(k == kInteger ? count : count / kDups) {
    char tmpl[] = "/tmp/recmgr-XXXXXX";
    dir = mkdtemp(tmpl);
    path = dir + "/bench.btr";
    createFile(path, kind == kInteger ? 4 : 10, 0x100 | (kind == kString ? 1 : 0),
               kind == kInteger ? 1 : 0);
    sqlite3* db;
    check(sqlite3_open(path.c_str(), &db), db);
    check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db);
    {
      Stmt rec(db, "INSERT INTO rec(ver, fixed, tail) VALUES(1, ?1, NULL)");
      Stmt key(db,
               "INSERT INTO k0(kb, seq, pos, ver, fixed, tail) VALUES(?1, ?2, ?3, 1, ?4, NULL)");
      std::vector<uint8_t> seen(values, 0);
      for (uint32_t i = 0; i < n; ++i) {
        uint32_t v = scatter(i, n) % values;
        std::string r = record(kind, v), kb = normalForm(kind, v);
        sqlite3_bind_blob(rec.s, 1, r.data(), int(r.size()), SQLITE_STATIC);
        check(sqlite3_step(rec.s), db);
        sqlite3_reset(rec.s);
        sqlite3_bind_blob(key.s, 1, kb.data(), int(kb.size()), SQLITE_STATIC);
        sqlite3_bind_int64(key.s, 2, kind == kInteger ? 0 : seen[v]++);
        sqlite3_bind_int64(key.s, 3, sqlite3_last_insert_rowid(db));
        sqlite3_bind_blob(key.s, 4, r.data(), int(r.size()), SQLITE_STATIC);
        check(sqlite3_step(key.s), db);
        sqlite3_reset(key.s);
      }
    }
    check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
    sqlite3_close(db);
  }
  ~Fixture() { std::filesystem::remove_all(dir); }
};

Fixture& fixture(const benchmark::State& state) {
  static std::map<std::pair<int64_t, int64_t>, std::unique_ptr<Fixture>> made;
  auto& f = made[{state.range(0), state.range(1)}];
  if (!f) f = std::make_unique<Fixture>(uint32_t(state.range(0)), Kind(state.range(1)));
  return *f;
}

// An open file through BTRCALL.
struct Btr {
  uint8_t pos[128];
  std::string data = std::string(kRecordLength, '\0'), key = std::string(255, '\0');
  uint32_t len = 0;
  explicit Btr(const Fixture& f) {
    std::string name = f.path + '\0';
    if (BTRCALL(0, pos, nullptr, &len, name.data(), uint8_t(name.size()), 0) != 0)
      throw std::runtime_error("open failed");
  }
  ~Btr() { BTRCALL(1, pos, nullptr, &len, nullptr, 0, 0); }
  int16_t call(uint16_t op) {
    len = kRecordLength;
    return BTRCALL(op, pos, data.data(), &len, key.data(), 255, 0);
  }
};

// The same file through a raw connection.
struct Raw {
  sqlite3* db;
  std::string data = std::string(kRecordLength, '\0');
  explicit Raw(const Fixture& f) {
    check(sqlite3_open_v2(f.path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), db);
    sqlite3_exec(db, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
  }
  ~Raw() { sqlite3_close(db); }
  // Copies the record of a row, as a caller's buffer receives it.
  void take(sqlite3_stmt* s, int col) {
    memcpy(data.data(), sqlite3_column_blob(s, col), kRecordLength);
  }
};

// The first key's table carries each record: a read by it is one table's.
const char* const kByKey = "SELECT k.kb, k.seq, k.pos, k.ver, k.fixed, k.tail FROM k0 AS k ";

void BM_InsertBtrcall(benchmark::State& state) {
  Fixture& f = fixture(state);
  Btr b(f);
  for (auto _ : state) {
    uint32_t i = f.inserted++;
    uint32_t v = f.kind == kInteger ? f.n + 2 * i : scatter(i, f.n) % f.values;
    b.data = record(f.kind, v);
    if (b.call(2) != 0) state.SkipWithError("insert failed");
  }
}

void BM_InsertRaw(benchmark::State& state) {
  Fixture& f = fixture(state);
  Raw r(f);
  Stmt begin(r.db, "BEGIN IMMEDIATE"), commit(r.db, "COMMIT");
  Stmt rec(r.db, "INSERT INTO rec(ver, fixed, tail) VALUES(1, ?1, NULL)");
  Stmt last(r.db, "SELECT seq FROM k0 WHERE kb = ?1 ORDER BY seq DESC LIMIT 1");
  Stmt key(r.db, "INSERT INTO k0(kb, seq, pos, ver, fixed, tail) VALUES(?1, ?2, ?3, 1, ?4, NULL)");
  for (auto _ : state) {
    uint32_t i = f.inserted++;
    uint32_t v = f.kind == kInteger ? f.n + 2 * i + 1 : scatter(i, f.n) % f.values;
    std::string rc = record(f.kind, v), kb = normalForm(f.kind, v);
    check(sqlite3_step(begin.s), r.db);
    sqlite3_reset(begin.s);
    sqlite3_bind_blob(rec.s, 1, rc.data(), int(rc.size()), SQLITE_STATIC);
    check(sqlite3_step(rec.s), r.db);
    sqlite3_reset(rec.s);
    int64_t seq = 0;
    if (f.kind == kString) {
      sqlite3_bind_blob(last.s, 1, kb.data(), int(kb.size()), SQLITE_STATIC);
      if (sqlite3_step(last.s) == SQLITE_ROW) seq = sqlite3_column_int64(last.s, 0) + 1;
      sqlite3_reset(last.s);
    }
    sqlite3_bind_blob(key.s, 1, kb.data(), int(kb.size()), SQLITE_STATIC);
    sqlite3_bind_int64(key.s, 2, seq);
    sqlite3_bind_int64(key.s, 3, sqlite3_last_insert_rowid(r.db));
    sqlite3_bind_blob(key.s, 4, rc.data(), int(rc.size()), SQLITE_STATIC);
    check(sqlite3_step(key.s), r.db);
    sqlite3_reset(key.s);
    check(sqlite3_step(commit.s), r.db);
    sqlite3_reset(commit.s);
  }
}

// Get-equal of scattered keys, with a lock bias or none.
void getEqualBtrcall(benchmark::State& state, uint16_t op) {
  Fixture& f = fixture(state);
  Btr b(f);
  uint32_t i = 0;
  for (auto _ : state) {
    std::string k = keyValue(f.kind, scatter(i++, f.values));
    memcpy(b.key.data(), k.data(), k.size());
    if (b.call(op) != 0) state.SkipWithError("get equal failed");
  }
}

void BM_GetEqualBtrcall(benchmark::State& state) { getEqualBtrcall(state, 5); }
// A single lock without waiting: each read takes its record's lock and
// gives the previous one back.
void BM_GetEqualBias200Btrcall(benchmark::State& state) { getEqualBtrcall(state, 205); }

void BM_GetEqualRaw(benchmark::State& state) {
  Fixture& f = fixture(state);
  Raw r(f);
  Stmt eq(r.db, (std::string(kByKey) + "WHERE k.kb = ?1 ORDER BY k.kb, k.seq LIMIT 1").c_str());
  uint32_t i = 0;
  for (auto _ : state) {
    std::string kb = normalForm(f.kind, scatter(i++, f.values));
    sqlite3_bind_blob(eq.s, 1, kb.data(), int(kb.size()), SQLITE_STATIC);
    if (sqlite3_step(eq.s) != SQLITE_ROW) state.SkipWithError("not found");
    r.take(eq.s, 4);
    sqlite3_reset(eq.s);
  }
}

// A walk through BTRCALL that starts again at its end.
void walkBtrcall(benchmark::State& state, uint16_t first, uint16_t next) {
  Fixture& f = fixture(state);
  Btr b(f);
  b.call(first);
  for (auto _ : state)
    if (b.call(next) != 0) b.call(first);
}

void BM_GetNextBtrcall(benchmark::State& state) { walkBtrcall(state, 12, 6); }

void BM_GetNextRaw(benchmark::State& state) {
  Fixture& f = fixture(state);
  Raw r(f);
  Stmt first(r.db, (std::string(kByKey) + "ORDER BY k.kb, k.seq LIMIT 1").c_str());
  Stmt next(r.db,
            (std::string(kByKey) + "WHERE (k.kb, k.seq) > (?1, ?2) ORDER BY k.kb, k.seq LIMIT 1")
                .c_str());
  std::string kb;
  int64_t seq = 0;
  auto at = [&](sqlite3_stmt* s) {
    if (sqlite3_step(s) != SQLITE_ROW) return false;
    kb.assign(static_cast<const char*>(sqlite3_column_blob(s, 0)),
              size_t(sqlite3_column_bytes(s, 0)));
    seq = sqlite3_column_int64(s, 1);
    r.take(s, 4);
    return true;
  };
  at(first.s);
  sqlite3_reset(first.s);
  for (auto _ : state) {
    sqlite3_bind_blob(next.s, 1, kb.data(), int(kb.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int64(next.s, 2, seq);
    bool more = at(next.s);
    sqlite3_reset(next.s);
    if (!more) {
      at(first.s);
      sqlite3_reset(first.s);
    }
  }
}

void BM_StepNextBtrcall(benchmark::State& state) { walkBtrcall(state, 33, 24); }

void BM_StepNextRaw(benchmark::State& state) {
  Fixture& f = fixture(state);
  Raw r(f);
  Stmt next(r.db, "SELECT pos, ver, fixed, tail FROM rec WHERE pos > ?1 ORDER BY pos LIMIT 1");
  int64_t pos = 0;
  for (auto _ : state) {
    sqlite3_bind_int64(next.s, 1, pos);
    if (sqlite3_step(next.s) == SQLITE_ROW) {
      pos = sqlite3_column_int64(next.s, 0);
      r.take(next.s, 2);
    } else {
      pos = 0;
    }
    sqlite3_reset(next.s);
  }
}

// One transaction of scattered get-equal and update pairs on 10^5 records
// with an INTEGER key, begun exclusive (19) or concurrent (1019): the two
// kinds beside each other rather than beside raw SQLite, to show what
// keeping each written record locked until the end costs.
void BM_UpdatesInTransactionBtrcall(benchmark::State& state) {
  Fixture& f = fixture(state);
  Btr b(f);
  auto begin = uint16_t(state.range(2));
  auto updates = uint32_t(state.range(3));
  uint32_t i = 0;
  for (auto _ : state) {
    if (b.call(begin) != 0) state.SkipWithError("begin failed");
    for (uint32_t u = 0; u < updates; ++u) {
      std::string k = keyValue(f.kind, scatter(i++, f.values));
      memcpy(b.key.data(), k.data(), k.size());
      if (b.call(5) != 0) state.SkipWithError("get equal failed");
      b.data[50] ^= 1;
      if (b.call(3) != 0) state.SkipWithError("update failed");
    }
    if (b.call(20) != 0) state.SkipWithError("end failed");
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * updates);
}

void sizes(benchmark::internal::Benchmark* b) {
  for (int64_t kind : {kInteger, kString})
    for (int64_t n : {10000, 100000, 1000000}) b->Args({n, kind});
  b->ArgNames({"records", "string"})->Unit(benchmark::kMicrosecond);
}

BENCHMARK(BM_InsertBtrcall)->Apply(sizes);
BENCHMARK(BM_InsertRaw)->Apply(sizes);
BENCHMARK(BM_GetEqualBtrcall)->Apply(sizes);
BENCHMARK(BM_GetEqualRaw)->Apply(sizes);
BENCHMARK(BM_GetEqualBias200Btrcall)->Apply(sizes);
BENCHMARK(BM_GetNextBtrcall)->Apply(sizes);
BENCHMARK(BM_GetNextRaw)->Apply(sizes);
BENCHMARK(BM_StepNextBtrcall)->Apply(sizes);
BENCHMARK(BM_StepNextRaw)->Apply(sizes);
BENCHMARK(BM_UpdatesInTransactionBtrcall)
    ->ArgsProduct({{100000}, {kInteger}, {19, 1019}, {1000, 10000}})
    ->ArgNames({"records", "string", "begin", "updates"})
    ->Unit(benchmark::kMillisecond);

}  // namespace
