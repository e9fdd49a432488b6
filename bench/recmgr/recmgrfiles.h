// What the record-manager benchmarks share: SQLite calls that throw, a
// prepared statement, a scattering of keys, and a file of 100-byte records
// with one key created through BTRCALL.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <stdexcept>
#include <string>

#include "ktbtrv.h"

namespace recmgr {

constexpr uint32_t kRecordLength = 100;

inline void check(int rc, sqlite3* db) {
  if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW)
    throw std::runtime_error(sqlite3_errmsg(db));
}

// A permutation of 0..n-1 that scatters neighbours (n and the multiplier
// share no factor).
inline uint32_t scatter(uint64_t i, uint32_t n) {
  return static_cast<uint32_t>((i * 2654435761u) % n);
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

// Creates path through BTRCALL: records of kRecordLength bytes, one key of
// one segment at the start of the record.
inline void createFile(const std::string& path, uint16_t keyLength, uint16_t keyFlags,
                       uint8_t keyType) {
  std::string layout(32, '\0');
  auto put16 = [&layout](size_t at, uint16_t v) {
    layout[at] = char(v);
    layout[at + 1] = char(v >> 8);
  };
  put16(0, kRecordLength);
  put16(2, 4096);
  put16(4, 1);
  put16(16, 1);
  put16(18, keyLength);
  put16(20, keyFlags);
  layout[26] = char(keyType);
  uint8_t pos[128];
  std::string name = path + '\0';
  uint32_t len = uint32_t(layout.size());
  if (BTRCALL(14, pos, layout.data(), &len, name.data(), uint8_t(name.size()), 0) != 0)
    throw std::runtime_error("create failed");
}

}  // namespace recmgr
