// The record manager through BTRCALL against the table a user of raw SQLite
// would write, t(k INTEGER PRIMARY KEY, r BLOB), doing the same work with
// prepared statements, WAL and synchronous=NORMAL, in one process.
//
// Files of 10^4, 10^5 and 10^6 records of 100 bytes with one unique 4-byte
// integer key, filled beforehand in scattered key order.  A round times,
// for each side and in alternating order, batches of the same operations:
// inserts of new keys, get-equals of scattered keys, steps in key order,
// get-equal + update, and get-equal + delete (of the keys the round
// inserted), once inside one transaction per batch and once with every
// operation committing on its own.  The table gives, per operation, mode
// and size, the ratio of the record manager's time to raw SQLite's:
// min / median / max over the rounds.  A third side does the same work with
// raw statements on a copy of the record manager's file, its own schema
// (rec, k0 and k0's index on pos): its ratio to raw SQLite (medians) is
// what the layout costs, the rest is the record manager's layer.
//
//   recmgr_ratios [ROUNDS [BATCH [SIZES...]]]   (defaults 5, 2000, the three sizes)
#include <sqlite3.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "ktbtrv.h"

namespace {

constexpr uint32_t kRecordLength = 100;

void check(int rc, sqlite3* db) {
  if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW)
    throw std::runtime_error(sqlite3_errmsg(db));
}

// A permutation of 0..n-1 that scatters neighbours.
uint32_t scatter(uint64_t i, uint32_t n) { return static_cast<uint32_t>((i * 2654435761u) % n); }

std::string record(uint32_t k) {
  std::string r(kRecordLength, '.');
  memcpy(r.data(), &k, 4);
  return r;
}

struct Stmt {
  sqlite3_stmt* s = nullptr;
  Stmt(sqlite3* db, const char* sql) {
    check(sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &s, nullptr), db);
  }
  ~Stmt() { sqlite3_finalize(s); }
  Stmt(const Stmt&) = delete;
  Stmt& operator=(const Stmt&) = delete;
};

// Keys 0, 2, 4, ... 2(n-1) are in both files; a round inserts odd keys.
struct Files {
  std::string dir, btr, raw, schema;
  uint32_t n;

  explicit Files(uint32_t count) : n(count) {
    char tmpl[] = "/tmp/recmgr-XXXXXX";
    dir = mkdtemp(tmpl);
    btr = dir + "/bench.btr";
    raw = dir + "/raw.db";
    schema = dir + "/schema.btr";
    std::string layout(32, '\0');
    auto put16 = [&layout](size_t at, uint16_t v) {
      layout[at] = char(v);
      layout[at + 1] = char(v >> 8);
    };
    put16(0, kRecordLength);
    put16(2, 4096);
    put16(4, 1);
    put16(16, 1);
    put16(18, 4);
    put16(20, 0x100 | 0x2);
    layout[26] = 1;
    uint8_t pos[128];
    std::string name = btr + '\0';
    uint32_t len = uint32_t(layout.size());
    if (BTRCALL(14, pos, layout.data(), &len, name.data(), uint8_t(name.size()), 0) != 0)
      throw std::runtime_error("create failed");
    // The record manager's file filled with its own rows, as its inserts
    // would leave them (the key's normal form: big-endian, sign flipped).
    sqlite3* db;
    check(sqlite3_open(btr.c_str(), &db), db);
    check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db);
    {
      Stmt rec(db, "INSERT INTO rec(ver, fixed, tail) VALUES(1, ?1, NULL)");
      Stmt key(db, "INSERT INTO k0(kb, seq, pos) VALUES(?1, 0, ?2)");
      for (uint32_t i = 0; i < n; ++i) {
        uint32_t k = 2 * scatter(i, n);
        std::string r = record(k);
        uint32_t f = k ^ 0x80000000u;
        char kb[4] = {char(f >> 24), char(f >> 16), char(f >> 8), char(f)};
        sqlite3_bind_blob(rec.s, 1, r.data(), int(r.size()), SQLITE_STATIC);
        check(sqlite3_step(rec.s), db);
        sqlite3_reset(rec.s);
        sqlite3_bind_blob(key.s, 1, kb, 4, SQLITE_STATIC);
        sqlite3_bind_int64(key.s, 2, sqlite3_last_insert_rowid(db));
        check(sqlite3_step(key.s), db);
        sqlite3_reset(key.s);
      }
    }
    check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
    sqlite3_close(db);
    std::filesystem::copy_file(btr, schema);
    check(sqlite3_open(raw.c_str(), &db), db);
    check(sqlite3_exec(db,
                       "PRAGMA journal_mode=WAL; CREATE TABLE t(k INTEGER PRIMARY KEY, r BLOB);"
                       "BEGIN",
                       nullptr, nullptr, nullptr),
          db);
    {
      Stmt ins(db, "INSERT INTO t(k, r) VALUES(?1, ?2)");
      for (uint32_t i = 0; i < n; ++i) {
        uint32_t k = 2 * scatter(i, n);
        std::string r = record(k);
        sqlite3_bind_int64(ins.s, 1, k);
        sqlite3_bind_blob(ins.s, 2, r.data(), int(r.size()), SQLITE_STATIC);
        check(sqlite3_step(ins.s), db);
        sqlite3_reset(ins.s);
      }
    }
    check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
    sqlite3_close(db);
  }
  ~Files() { std::filesystem::remove_all(dir); }
};

// The record manager's side: one open file.
struct Manager {
  uint8_t pos[128];
  std::string data = std::string(kRecordLength, '\0'), key = std::string(255, '\0');
  uint32_t len = 0;
  explicit Manager(const Files& f) {
    std::string name = f.btr + '\0';
    if (BTRCALL(0, pos, nullptr, &len, name.data(), uint8_t(name.size()), 0) != 0)
      throw std::runtime_error("open failed");
  }
  ~Manager() { BTRCALL(1, pos, nullptr, &len, nullptr, 0, 0); }
  int16_t call(uint16_t op) {
    len = kRecordLength;
    return BTRCALL(op, pos, data.data(), &len, key.data(), 255, 0);
  }
  void must(uint16_t op) {
    if (int16_t st = call(op)) throw std::runtime_error("status " + std::to_string(st));
  }
  void getEqual(uint32_t k) {
    memcpy(key.data(), &k, 4);
    must(5);
  }
  void begin() { must(19); }
  void end() { must(20); }
};

// Raw SQLite's side.
struct Raw {
  sqlite3* db;
  std::string data = std::string(kRecordLength, '\0');
  Stmt *begin_, *commit_, *ins_, *get_, *walk_, *upd_, *del_;
  explicit Raw(const Files& f) {
    check(sqlite3_open_v2(f.raw.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), db);
    sqlite3_exec(db, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
    begin_ = new Stmt(db, "BEGIN");
    commit_ = new Stmt(db, "COMMIT");
    ins_ = new Stmt(db, "INSERT INTO t(k, r) VALUES(?1, ?2)");
    get_ = new Stmt(db, "SELECT r FROM t WHERE k = ?1");
    walk_ = new Stmt(db, "SELECT k, r FROM t WHERE k >= ?1 ORDER BY k");
    upd_ = new Stmt(db, "UPDATE t SET r = ?2 WHERE k = ?1");
    del_ = new Stmt(db, "DELETE FROM t WHERE k = ?1");
  }
  ~Raw() {
    for (Stmt* s : {begin_, commit_, ins_, get_, walk_, upd_, del_}) delete s;
    sqlite3_close(db);
  }
  void run(Stmt* s) {
    check(sqlite3_step(s->s), db);
    sqlite3_reset(s->s);
  }
  void getEqual(uint32_t k) {
    sqlite3_bind_int64(get_->s, 1, k);
    if (sqlite3_step(get_->s) != SQLITE_ROW) throw std::runtime_error("raw: not found");
    memcpy(data.data(), sqlite3_column_blob(get_->s, 0), kRecordLength);
    sqlite3_reset(get_->s);
  }
  void begin() { run(begin_); }
  void end() { run(commit_); }
};

// Raw statements on the record manager's own schema.
struct Schema {
  sqlite3* db;
  std::string data = std::string(kRecordLength, '\0');
  int64_t pos = 0;
  Stmt *begin_, *commit_, *insRec_, *insKey_, *get_, *walk_, *upd_, *delKey_, *delRec_;
  explicit Schema(const Files& f) {
    check(sqlite3_open_v2(f.schema.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), db);
    sqlite3_exec(db, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
    const std::string join =
        "SELECT k.kb, k.seq, k.pos, r.ver, r.fixed, r.tail FROM k0 AS k CROSS JOIN rec AS r"
        " ON r.pos = k.pos ";
    begin_ = new Stmt(db, "BEGIN");
    commit_ = new Stmt(db, "COMMIT");
    insRec_ = new Stmt(db, "INSERT INTO rec(ver, fixed, tail) VALUES(1, ?1, NULL)");
    insKey_ = new Stmt(db, "INSERT INTO k0(kb, seq, pos) VALUES(?1, 0, ?2)");
    get_ = new Stmt(db, (join + "WHERE k.kb = ?1 ORDER BY k.kb, k.seq LIMIT 1").c_str());
    walk_ = new Stmt(db, (join + "WHERE k.kb >= ?1 ORDER BY k.kb, k.seq").c_str());
    upd_ = new Stmt(db, "UPDATE rec SET ver = ver + 1, fixed = ?1 WHERE pos = ?2");
    delKey_ = new Stmt(db, "DELETE FROM k0 WHERE pos = ?1");
    delRec_ = new Stmt(db, "DELETE FROM rec WHERE pos = ?1");
  }
  ~Schema() {
    for (Stmt* s : {begin_, commit_, insRec_, insKey_, get_, walk_, upd_, delKey_, delRec_})
      delete s;
    sqlite3_close(db);
  }
  static std::string kb(uint32_t k) {
    uint32_t f = k ^ 0x80000000u;
    return {char(f >> 24), char(f >> 16), char(f >> 8), char(f)};
  }
  void run(Stmt* s) {
    check(sqlite3_step(s->s), db);
    sqlite3_reset(s->s);
  }
  void getEqual(uint32_t k) {
    std::string b = kb(k);
    sqlite3_bind_blob(get_->s, 1, b.data(), 4, SQLITE_TRANSIENT);
    if (sqlite3_step(get_->s) != SQLITE_ROW) throw std::runtime_error("schema: not found");
    pos = sqlite3_column_int64(get_->s, 2);
    memcpy(data.data(), sqlite3_column_blob(get_->s, 4), kRecordLength);
    sqlite3_reset(get_->s);
  }
  void begin() { run(begin_); }
  void end() { run(commit_); }
};

enum Op { kInsert, kGetEqual, kStep, kUpdate, kDelete, kOps };
const char* const kOpNames[] = {"insert", "get-equal", "step in key order",
                                "update (get-equal + update)", "delete (get-equal + delete)"};

// One batch of an operation on one side; the keys of a round: inserted
// ones odd, the others even.
struct Batch {
  uint32_t n, count;
  uint64_t round;
  uint32_t newKey(uint32_t i) const { return 2 * scatter(round * count + i, 1u << 30) + 1; }
  uint32_t oldKey(uint32_t i) const { return 2 * scatter(round * count + i + 7, n); }
};

void managerBatch(Manager& m, Op op, const Batch& b, bool inTrn) {
  if (inTrn) m.begin();
  switch (op) {
    case kInsert:
      for (uint32_t i = 0; i < b.count; ++i) {
        m.data = record(b.newKey(i));
        m.must(2);
      }
      break;
    case kGetEqual:
      for (uint32_t i = 0; i < b.count; ++i) m.getEqual(b.oldKey(i));
      break;
    case kStep:
      m.getEqual(b.oldKey(0));
      for (uint32_t i = 1; i < b.count; ++i)
        if (m.call(6) != 0) m.must(12);
      break;
    case kUpdate:
      for (uint32_t i = 0; i < b.count; ++i) {
        m.getEqual(b.oldKey(i));
        m.data[50] ^= 1;
        m.must(3);
      }
      break;
    case kDelete:
      for (uint32_t i = 0; i < b.count; ++i) {
        m.getEqual(b.newKey(i));
        m.must(4);
      }
      break;
    default:
      break;
  }
  if (inTrn) m.end();
}

void rawBatch(Raw& r, Op op, const Batch& b, bool inTrn) {
  if (inTrn) r.begin();
  switch (op) {
    case kInsert:
      for (uint32_t i = 0; i < b.count; ++i) {
        std::string rec = record(b.newKey(i));
        sqlite3_bind_int64(r.ins_->s, 1, b.newKey(i));
        sqlite3_bind_blob(r.ins_->s, 2, rec.data(), int(rec.size()), SQLITE_STATIC);
        r.run(r.ins_);
      }
      break;
    case kGetEqual:
      for (uint32_t i = 0; i < b.count; ++i) r.getEqual(b.oldKey(i));
      break;
    case kStep: {
      sqlite3_stmt* s = r.walk_->s;
      sqlite3_bind_int64(s, 1, b.oldKey(0));
      for (uint32_t i = 0; i < b.count; ++i) {
        if (sqlite3_step(s) != SQLITE_ROW) {
          sqlite3_reset(s);
          sqlite3_bind_int64(s, 1, 0);
          check(sqlite3_step(s), r.db);
        }
        memcpy(r.data.data(), sqlite3_column_blob(s, 1), kRecordLength);
      }
      sqlite3_reset(s);
      break;
    }
    case kUpdate:
      for (uint32_t i = 0; i < b.count; ++i) {
        r.getEqual(b.oldKey(i));
        r.data[50] ^= 1;
        sqlite3_bind_int64(r.upd_->s, 1, b.oldKey(i));
        sqlite3_bind_blob(r.upd_->s, 2, r.data.data(), kRecordLength, SQLITE_STATIC);
        r.run(r.upd_);
      }
      break;
    case kDelete:
      for (uint32_t i = 0; i < b.count; ++i) {
        r.getEqual(b.newKey(i));
        sqlite3_bind_int64(r.del_->s, 1, b.newKey(i));
        r.run(r.del_);
      }
      break;
    default:
      break;
  }
  if (inTrn) r.end();
}

void schemaBatch(Schema& r, Op op, const Batch& b, bool inTrn) {
  if (inTrn) r.begin();
  switch (op) {
    case kInsert:
      for (uint32_t i = 0; i < b.count; ++i) {
        std::string rec = record(b.newKey(i)), kb = Schema::kb(b.newKey(i));
        sqlite3_bind_blob(r.insRec_->s, 1, rec.data(), int(rec.size()), SQLITE_STATIC);
        r.run(r.insRec_);
        sqlite3_bind_blob(r.insKey_->s, 1, kb.data(), 4, SQLITE_STATIC);
        sqlite3_bind_int64(r.insKey_->s, 2, sqlite3_last_insert_rowid(r.db));
        r.run(r.insKey_);
      }
      break;
    case kGetEqual:
      for (uint32_t i = 0; i < b.count; ++i) r.getEqual(b.oldKey(i));
      break;
    case kStep: {
      sqlite3_stmt* s = r.walk_->s;
      std::string kb = Schema::kb(b.oldKey(0));
      sqlite3_bind_blob(s, 1, kb.data(), 4, SQLITE_TRANSIENT);
      for (uint32_t i = 0; i < b.count; ++i) {
        if (sqlite3_step(s) != SQLITE_ROW) {
          sqlite3_reset(s);
          sqlite3_bind_blob(s, 1, "", 0, SQLITE_STATIC);
          check(sqlite3_step(s), r.db);
        }
        memcpy(r.data.data(), sqlite3_column_blob(s, 4), kRecordLength);
      }
      sqlite3_reset(s);
      break;
    }
    case kUpdate:
      for (uint32_t i = 0; i < b.count; ++i) {
        r.getEqual(b.oldKey(i));
        r.data[50] ^= 1;
        sqlite3_bind_blob(r.upd_->s, 1, r.data.data(), kRecordLength, SQLITE_STATIC);
        sqlite3_bind_int64(r.upd_->s, 2, r.pos);
        r.run(r.upd_);
      }
      break;
    case kDelete:
      for (uint32_t i = 0; i < b.count; ++i) {
        r.getEqual(b.newKey(i));
        sqlite3_bind_int64(r.delKey_->s, 1, r.pos);
        r.run(r.delKey_);
        sqlite3_bind_int64(r.delRec_->s, 1, r.pos);
        r.run(r.delRec_);
      }
      break;
    default:
      break;
  }
  if (inTrn) r.end();
}

double seconds(const std::function<void()>& f) {
  auto t0 = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = argc > 1 ? atoi(argv[1]) : 5;
  uint32_t count = argc > 2 ? uint32_t(atoi(argv[2])) : 2000;
  std::vector<uint32_t> sizes;
  for (int i = 3; i < argc; ++i) sizes.push_back(uint32_t(atoi(argv[i])));
  if (sizes.empty()) sizes = {10000, 100000, 1000000};
  if (rounds < 1 || count < 2) return 2;
  printf(
      "| operation | mode | records | ratio min / median / max | layout | record manager µs/op |"
      " raw µs/op |\n| --- | --- | --- | --- | --- | --- | --- |\n");
  try {
    for (uint32_t n : sizes) {
      Files files(n);
      Manager m(files);
      Raw r(files);
      Schema sc(files);
      for (bool inTrn : {true, false}) {
        std::vector<double> ratio[kOps], layout[kOps], mine[kOps], theirs[kOps];
        for (int round = 0; round < rounds; ++round) {
          Batch b{n, count, uint64_t(round) * 2 + (inTrn ? 0 : 1)};
          for (int op = 0; op < kOps; ++op) {
            double tm = 0, tr = 0, ts = 0;
            std::function<void()> sides[] = {
                [&] { tm = seconds([&] { managerBatch(m, Op(op), b, inTrn); }); },
                [&] { tr = seconds([&] { rawBatch(r, Op(op), b, inTrn); }); },
                [&] { ts = seconds([&] { schemaBatch(sc, Op(op), b, inTrn); }); },
            };
            for (int side = 0; side < 3; ++side) sides[(side + round) % 3]();
            ratio[op].push_back(tm / tr);
            layout[op].push_back(ts / tr);
            mine[op].push_back(tm * 1e6 / count);
            theirs[op].push_back(tr * 1e6 / count);
          }
        }
        for (int op = 0; op < kOps; ++op) {
          auto median = [](std::vector<double> v) {
            std::sort(v.begin(), v.end());
            return v[v.size() / 2];
          };
          std::vector<double>& q = ratio[op];
          printf("| %s | %s | %u | %.2f / %.2f / %.2f | %.2f | %.2f | %.2f |\n", kOpNames[op],
                 inTrn ? "one transaction" : "autocommit", n, *std::min_element(q.begin(), q.end()),
                 median(q), *std::max_element(q.begin(), q.end()), median(layout[op]),
                 median(mine[op]), median(theirs[op]));
          fflush(stdout);
        }
      }
    }
  } catch (const std::exception& e) {
    fprintf(stderr, "recmgr_ratios: %s\n", e.what());
    return 1;
  }
  return 0;
}
