// The record manager through BTRCALL against the table a user of raw SQLite
// would write, t(k INTEGER PRIMARY KEY, r BLOB), doing the same work with
// prepared statements, WAL and synchronous=NORMAL, in one process.
//
// Files of 10^4, 10^5 and 10^6 records of 100 bytes with one unique 4-byte
// integer key, filled beforehand in scattered key order.  A round times,
// for each side and in alternating order, batches of the same operations:
// inserts of new keys, get-equals of scattered keys, steps in key order,
// steps in position order (from a record found by key; raw SQLite's rowid
// is its key, so its walk is the same), get-equal + update, and get-equal +
// delete (of the keys the round
// inserted), once inside one transaction per batch and once with every
// operation committing on its own.  The table gives, per operation, mode
// and size, the ratio of the record manager's time to raw SQLite's:
// min / median / max over the rounds.  A third side does the same work with
// raw statements on a copy of the record manager's file, its own schema
// (rec, and k0 with its copy of each record; the statements of one write in
// one transaction): its ratio to raw SQLite (medians) is what the layout
// costs, the rest is the record manager's layer.  A fourth side does the
// same on a layout that keeps each record once, in the key's table, with
// rec only numbering positions and naming each position's entry:
// rec(pos INTEGER PRIMARY KEY, kb), k0(kb, seq, pos, ver, fixed, tail)
// WITHOUT ROWID (a walk in position order looks each entry up in k0).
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
#include "recmgrfiles.h"

namespace {

using namespace recmgr;

std::string record(uint32_t k) {
  std::string r(kRecordLength, '.');
  memcpy(r.data(), &k, 4);
  return r;
}

// The key's normal form in the record manager's tables: big-endian, sign
// flipped.
std::string keyForm(uint32_t k) {
  uint32_t f = k ^ 0x80000000u;
  return {char(f >> 24), char(f >> 16), char(f >> 8), char(f)};
}

// Keys 0, 2, 4, ... 2(n-1) are in every file; a round inserts odd keys.
struct Files {
  std::string dir, btr, raw, schema, once;
  uint32_t n;

  explicit Files(uint32_t count) : n(count) {
    char tmpl[] = "/tmp/recmgr-XXXXXX";
    dir = mkdtemp(tmpl);
    btr = dir + "/bench.btr";
    raw = dir + "/raw.db";
    schema = dir + "/schema.btr";
    once = dir + "/once.db";
    createFile(btr, 4, 0x100 | 0x2, 1);
    // The record manager's file filled with its own rows, as its inserts
    // would leave them (the key's normal form: big-endian, sign flipped).
    sqlite3* db;
    check(sqlite3_open(btr.c_str(), &db), db);
    check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db);
    {
      Stmt rec(db, "INSERT INTO rec(ver, fixed, tail) VALUES(1, ?1, NULL)");
      Stmt key(db, "INSERT INTO k0(kb, seq, pos, ver, fixed, tail) VALUES(?1, 0, ?2, 1, ?3, NULL)");
      for (uint32_t i = 0; i < n; ++i) {
        uint32_t k = 2 * scatter(i, n);
        std::string r = record(k), kb = keyForm(k);
        sqlite3_bind_blob(rec.s, 1, r.data(), int(r.size()), SQLITE_STATIC);
        check(sqlite3_step(rec.s), db);
        sqlite3_reset(rec.s);
        sqlite3_bind_blob(key.s, 1, kb.data(), 4, SQLITE_STATIC);
        sqlite3_bind_int64(key.s, 2, sqlite3_last_insert_rowid(db));
        sqlite3_bind_blob(key.s, 3, r.data(), int(r.size()), SQLITE_STATIC);
        check(sqlite3_step(key.s), db);
        sqlite3_reset(key.s);
      }
    }
    check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
    sqlite3_close(db);
    std::filesystem::copy_file(btr, schema);
    check(sqlite3_open(once.c_str(), &db), db);
    check(sqlite3_exec(db,
                       "PRAGMA journal_mode=WAL; CREATE TABLE rec(pos INTEGER PRIMARY KEY, kb BLOB);"
                       "CREATE TABLE k0(kb BLOB, seq INTEGER, pos INTEGER, ver INTEGER NOT NULL,"
                       " fixed BLOB NOT NULL, tail BLOB, PRIMARY KEY(kb, seq)) WITHOUT ROWID; BEGIN",
                       nullptr, nullptr, nullptr),
          db);
    {
      Stmt rec(db, "INSERT INTO rec(pos, kb) VALUES(?1, ?2)");
      Stmt key(db, "INSERT INTO k0(kb, seq, pos, ver, fixed, tail) VALUES(?1, 0, ?2, 1, ?3, NULL)");
      for (uint32_t i = 0; i < n; ++i) {
        uint32_t k = 2 * scatter(i, n);
        std::string r = record(k), b = keyForm(k);
        sqlite3_bind_int64(rec.s, 1, i + 1);
        sqlite3_bind_blob(rec.s, 2, b.data(), 4, SQLITE_STATIC);
        check(sqlite3_step(rec.s), db);
        sqlite3_reset(rec.s);
        sqlite3_bind_blob(key.s, 1, b.data(), 4, SQLITE_STATIC);
        sqlite3_bind_int64(key.s, 2, i + 1);
        sqlite3_bind_blob(key.s, 3, r.data(), int(r.size()), SQLITE_STATIC);
        check(sqlite3_step(key.s), db);
        sqlite3_reset(key.s);
      }
    }
    check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
    sqlite3_close(db);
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

// One side of the comparison: the operations a batch is made of.
struct Side {
  virtual ~Side() = default;
  virtual void begin() = 0;
  virtual void end() = 0;
  virtual void insert(uint32_t k) = 0;
  virtual void getEqual(uint32_t k) = 0;
  // count records in key order from k, starting again at the first at the
  // end.
  virtual void walk(uint32_t k, uint32_t count) = 0;
  // The same in position order, from the record of key k.
  virtual void walkPositions(uint32_t k, uint32_t count) { walk(k, count); }
  // Of the record getEqual found last.
  virtual void update(uint32_t k) = 0;
  virtual void erase(uint32_t k) = 0;
  std::string data = std::string(kRecordLength, '\0');
};

// The record manager's side: one open file.
struct Manager : Side {
  uint8_t pos[128];
  std::string key = std::string(255, '\0');
  uint32_t len = 0;
  explicit Manager(const Files& f) {
    std::string name = f.btr + '\0';
    if (BTRCALL(0, pos, nullptr, &len, name.data(), uint8_t(name.size()), 0) != 0)
      throw std::runtime_error("open failed");
  }
  ~Manager() override { BTRCALL(1, pos, nullptr, &len, nullptr, 0, 0); }
  int16_t call(uint16_t op) {
    len = kRecordLength;
    return BTRCALL(op, pos, data.data(), &len, key.data(), 255, 0);
  }
  void must(uint16_t op) {
    if (int16_t st = call(op)) throw std::runtime_error("status " + std::to_string(st));
  }
  void begin() override { must(19); }
  void end() override { must(20); }
  void insert(uint32_t k) override {
    data = record(k);
    must(2);
  }
  void getEqual(uint32_t k) override {
    memcpy(key.data(), &k, 4);
    must(5);
  }
  void walk(uint32_t k, uint32_t count) override {
    getEqual(k);
    for (uint32_t i = 1; i < count; ++i)
      if (call(6) != 0) must(12);
  }
  void walkPositions(uint32_t k, uint32_t count) override {
    getEqual(k);
    for (uint32_t i = 1; i < count; ++i)
      if (call(24) != 0) must(33);
  }
  void update(uint32_t) override {
    data[50] ^= 1;
    must(3);
  }
  void erase(uint32_t) override { must(4); }
};

// Statements of a side over raw SQLite.
struct Sql : Side {
  sqlite3* db;
  static sqlite3* openDb(const std::string& path) {
    sqlite3* db = nullptr;
    check(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), db);
    sqlite3_exec(db, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
    return db;
  }
  explicit Sql(const std::string& path) : db(openDb(path)) {}
  ~Sql() override { sqlite3_close(db); }
  void run(Stmt& s) {
    check(sqlite3_step(s.s), db);
    sqlite3_reset(s.s);
  }
  // Steps a bound walk count rows, bound again by restart at its end,
  // copying column col of each row.
  template <typename Restart>
  void walkRows(Stmt& w, uint32_t count, int col, Restart restart) {
    for (uint32_t i = 0; i < count; ++i) {
      if (sqlite3_step(w.s) != SQLITE_ROW) {
        sqlite3_reset(w.s);
        restart();
        check(sqlite3_step(w.s), db);
      }
      memcpy(data.data(), sqlite3_column_blob(w.s, col), kRecordLength);
    }
    sqlite3_reset(w.s);
  }
  // A get's step: a row, else the key's absence or SQLite's error.
  void found(int rc, const char* side) {
    if (rc == SQLITE_ROW) return;
    throw std::runtime_error(std::string(side) + ": " +
                             (rc == SQLITE_DONE ? "not found" : sqlite3_errmsg(db)));
  }
  Stmt begin_{db, "BEGIN"}, commit_{db, "COMMIT"};
  bool inTrn = false;
  void begin() override {
    run(begin_);
    inTrn = true;
  }
  void end() override {
    run(commit_);
    inTrn = false;
  }
  // Runs the statements of one operation as one transaction, as the
  // record manager does, unless a batch's transaction holds them already.
  template <typename Work>
  void atomically(Work work) {
    if (inTrn) return work();
    run(begin_);
    work();
    run(commit_);
  }
};

// Raw SQLite's side: the table a user would write.
struct Raw : Sql {
  explicit Raw(const Files& f) : Sql(f.raw) {}
  Stmt ins_{db, "INSERT INTO t(k, r) VALUES(?1, ?2)"}, get_{db, "SELECT r FROM t WHERE k = ?1"},
      walk_{db, "SELECT k, r FROM t WHERE k >= ?1 ORDER BY k"},
      upd_{db, "UPDATE t SET r = ?2 WHERE k = ?1"}, del_{db, "DELETE FROM t WHERE k = ?1"};
  void insert(uint32_t k) override {
    std::string rec = record(k);
    sqlite3_bind_int64(ins_.s, 1, k);
    sqlite3_bind_blob(ins_.s, 2, rec.data(), int(rec.size()), SQLITE_TRANSIENT);
    run(ins_);
  }
  void getEqual(uint32_t k) override {
    sqlite3_bind_int64(get_.s, 1, k);
    found(sqlite3_step(get_.s), "raw");
    memcpy(data.data(), sqlite3_column_blob(get_.s, 0), kRecordLength);
    sqlite3_reset(get_.s);
  }
  void walk(uint32_t k, uint32_t count) override {
    sqlite3_bind_int64(walk_.s, 1, k);
    walkRows(walk_, count, 1, [&] { sqlite3_bind_int64(walk_.s, 1, 0); });
  }
  void update(uint32_t k) override {
    data[50] ^= 1;
    sqlite3_bind_int64(upd_.s, 1, k);
    sqlite3_bind_blob(upd_.s, 2, data.data(), kRecordLength, SQLITE_STATIC);
    run(upd_);
  }
  void erase(uint32_t k) override {
    sqlite3_bind_int64(del_.s, 1, k);
    run(del_);
  }
};

// Raw statements on a layout whose k0 carries the records, in key order:
// the gets and walks of such a file, the k0 row of an insert and the rec
// row of a delete; steps walks in position order from ?1.
struct KeyTable : Sql {
  KeyTable(const std::string& path, const char* side, const char* steps)
      : Sql(path), side_(side), steps_(db, steps) {}
  static constexpr const char* kKey = "SELECT kb, seq, pos, ver, fixed, tail FROM k0 ";
  const char* side_;
  Stmt steps_,
      insKey_{db, "INSERT INTO k0(kb, seq, pos, ver, fixed, tail) VALUES(?1, 0, ?2, 1, ?3, NULL)"},
      get_{db, (std::string(kKey) + "WHERE kb = ?1 ORDER BY kb, seq LIMIT 1").c_str()},
      walk_{db, (std::string(kKey) + "WHERE kb >= ?1 ORDER BY kb, seq").c_str()},
      delRec_{db, "DELETE FROM rec WHERE pos = ?1"};
  int64_t pos = 0;
  // The k0 row of a new record of key form b at the position just inserted.
  void insertEntry(const std::string& b, const std::string& rec) {
    sqlite3_bind_blob(insKey_.s, 1, b.data(), 4, SQLITE_TRANSIENT);
    sqlite3_bind_int64(insKey_.s, 2, sqlite3_last_insert_rowid(db));
    sqlite3_bind_blob(insKey_.s, 3, rec.data(), int(rec.size()), SQLITE_TRANSIENT);
    run(insKey_);
  }
  void dropPosition() {
    sqlite3_bind_int64(delRec_.s, 1, pos);
    run(delRec_);
  }
  void getEqual(uint32_t k) override {
    std::string b = keyForm(k);
    sqlite3_bind_blob(get_.s, 1, b.data(), 4, SQLITE_TRANSIENT);
    found(sqlite3_step(get_.s), side_);
    pos = sqlite3_column_int64(get_.s, 2);
    memcpy(data.data(), sqlite3_column_blob(get_.s, 4), kRecordLength);
    sqlite3_reset(get_.s);
  }
  void walk(uint32_t k, uint32_t count) override {
    std::string b = keyForm(k);
    sqlite3_bind_blob(walk_.s, 1, b.data(), 4, SQLITE_TRANSIENT);
    walkRows(walk_, count, 4, [&] { sqlite3_bind_blob(walk_.s, 1, "", 0, SQLITE_STATIC); });
  }
  void walkPositions(uint32_t k, uint32_t count) override {
    getEqual(k);
    sqlite3_bind_int64(steps_.s, 1, pos);
    walkRows(steps_, count, 2, [&] { sqlite3_bind_int64(steps_.s, 1, 0); });
  }
};

// Raw statements on the record manager's own schema.
struct Schema : KeyTable {
  explicit Schema(const Files& f)
      : KeyTable(f.schema, "schema",
                 "SELECT pos, ver, fixed, tail FROM rec WHERE pos >= ?1 ORDER BY pos") {}
  Stmt insRec_{db, "INSERT INTO rec(ver, fixed, tail) VALUES(1, ?1, NULL)"},
      upd_{db, "UPDATE rec SET ver = ver + 1, fixed = ?1 WHERE pos = ?2"},
      updKey_{db, "UPDATE k0 SET ver = ver + 1, fixed = ?1 WHERE kb = ?3 AND seq = 0 AND pos = ?2"},
      delKey_{db, "DELETE FROM k0 WHERE kb = ?2 AND pos = ?1"};
  void insert(uint32_t k) override {
    atomically([&] {
      std::string rec = record(k);
      sqlite3_bind_blob(insRec_.s, 1, rec.data(), int(rec.size()), SQLITE_TRANSIENT);
      run(insRec_);
      insertEntry(keyForm(k), rec);
    });
  }
  void update(uint32_t k) override {
    atomically([&] {
      data[50] ^= 1;
      sqlite3_bind_blob(upd_.s, 1, data.data(), kRecordLength, SQLITE_STATIC);
      sqlite3_bind_int64(upd_.s, 2, pos);
      run(upd_);
      std::string b = keyForm(k);
      sqlite3_bind_blob(updKey_.s, 1, data.data(), kRecordLength, SQLITE_STATIC);
      sqlite3_bind_int64(updKey_.s, 2, pos);
      sqlite3_bind_blob(updKey_.s, 3, b.data(), 4, SQLITE_TRANSIENT);
      run(updKey_);
    });
  }
  void erase(uint32_t k) override {
    atomically([&] {
      std::string b = keyForm(k);
      sqlite3_bind_int64(delKey_.s, 1, pos);
      sqlite3_bind_blob(delKey_.s, 2, b.data(), 4, SQLITE_TRANSIENT);
      run(delKey_);
      dropPosition();
    });
  }
};

// Raw statements on the layout that keeps each record once, in k0, with
// rec numbering positions and naming each one's entry.
struct Once : KeyTable {
  explicit Once(const Files& f)
      : KeyTable(f.once, "once",
                 "SELECT k.pos, k.ver, k.fixed, k.tail FROM rec AS r CROSS JOIN k0 AS k ON"
                 " k.kb = r.kb AND k.seq = 0 WHERE r.pos >= ?1 ORDER BY r.pos") {}
  Stmt insRec_{db, "INSERT INTO rec(kb) VALUES(?1)"},
      upd_{db, "UPDATE k0 SET ver = ver + 1, fixed = ?1 WHERE kb = ?2 AND seq = 0"},
      delKey_{db, "DELETE FROM k0 WHERE kb = ?1 AND seq = 0"};
  void insert(uint32_t k) override {
    atomically([&] {
      std::string b = keyForm(k);
      sqlite3_bind_blob(insRec_.s, 1, b.data(), 4, SQLITE_TRANSIENT);
      run(insRec_);
      insertEntry(b, record(k));
    });
  }
  void update(uint32_t k) override {
    atomically([&] {
      data[50] ^= 1;
      std::string b = keyForm(k);
      sqlite3_bind_blob(upd_.s, 1, data.data(), kRecordLength, SQLITE_STATIC);
      sqlite3_bind_blob(upd_.s, 2, b.data(), 4, SQLITE_TRANSIENT);
      run(upd_);
    });
  }
  void erase(uint32_t k) override {
    atomically([&] {
      std::string b = keyForm(k);
      sqlite3_bind_blob(delKey_.s, 1, b.data(), 4, SQLITE_TRANSIENT);
      run(delKey_);
      dropPosition();
    });
  }
};

enum Op { kInsert, kGetEqual, kStep, kStepPos, kUpdate, kDelete, kOps };
const char* const kOpNames[] = {"insert",
                                "get-equal",
                                "step in key order",
                                "step in position order",
                                "update (get-equal + update)",
                                "delete (get-equal + delete)"};

// One batch of an operation on one side; the keys of a round: inserted
// ones odd, the others even.
struct Batch {
  uint32_t n, count;
  uint64_t round;
  uint32_t newKey(uint32_t i) const { return 2 * scatter(round * count + i, 1u << 30) + 1; }
  uint32_t oldKey(uint32_t i) const { return 2 * scatter(round * count + i + 7, n); }
};

void runBatch(Side& s, Op op, const Batch& b, bool inTrn) {
  if (inTrn) s.begin();
  for (uint32_t i = 0; i < (op == kStep || op == kStepPos ? 1 : b.count); ++i) switch (op) {
      case kInsert:
        s.insert(b.newKey(i));
        break;
      case kGetEqual:
        s.getEqual(b.oldKey(i));
        break;
      case kStep:
        s.walk(b.oldKey(0), b.count);
        break;
      case kStepPos:
        s.walkPositions(b.oldKey(0), b.count);
        break;
      case kUpdate:
        s.getEqual(b.oldKey(i));
        s.update(b.oldKey(i));
        break;
      default:
        s.getEqual(b.newKey(i));
        s.erase(b.newKey(i));
        break;
    }
  if (inTrn) s.end();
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
      "| operation | mode | records | ratio min / median / max | layout | record once |"
      " record manager µs/op | raw µs/op |\n| --- | --- | --- | --- | --- | --- | --- | --- |\n");
  try {
    for (uint32_t n : sizes) {
      Files files(n);
      Manager m(files);
      Raw r(files);
      Schema sc(files);
      Once once(files);
      for (bool inTrn : {true, false}) {
        std::vector<double> ratio[kOps], layout[kOps], onceRatio[kOps], mine[kOps], theirs[kOps];
        for (int round = 0; round < rounds; ++round) {
          Batch b{n, count, uint64_t(round) * 2 + (inTrn ? 0 : 1)};
          for (int op = 0; op < kOps; ++op) {
            double tm = 0, tr = 0, ts = 0, to = 0;
            Side* sides[] = {&m, &r, &sc, &once};
            double* times[] = {&tm, &tr, &ts, &to};
            for (int side = 0; side < 4; ++side) {
              int at = (side + round) % 4;
              *times[at] = seconds([&] { runBatch(*sides[at], Op(op), b, inTrn); });
            }
            ratio[op].push_back(tm / tr);
            layout[op].push_back(ts / tr);
            onceRatio[op].push_back(to / tr);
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
          printf("| %s | %s | %u | %.2f / %.2f / %.2f | %.2f | %.2f | %.2f | %.2f |\n", kOpNames[op],
                 inTrn ? "one transaction" : "autocommit", n, *std::min_element(q.begin(), q.end()),
                 median(q), *std::max_element(q.begin(), q.end()), median(layout[op]),
                 median(onceRatio[op]), median(mine[op]), median(theirs[op]));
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
