// A prepared SQLite statement that throws BtrFault when SQLite fails.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <string>

// The status an SQLite result code stands for.
int16_t btrSqliteStatus(int rc);

class BtrStmt {
 public:
  BtrStmt() = default;
  BtrStmt(sqlite3* db, const std::string& sql);
  ~BtrStmt();
  BtrStmt(BtrStmt&& other) noexcept : stmt_(other.stmt_) { other.stmt_ = nullptr; }
  BtrStmt& operator=(BtrStmt&& other) noexcept;
  BtrStmt(const BtrStmt&) = delete;
  BtrStmt& operator=(const BtrStmt&) = delete;

  bool prepared() const { return stmt_ != nullptr; }
  BtrStmt& bind(int index, int64_t value);
  BtrStmt& bind(int index, const std::string& blob);
  BtrStmt& bind(int index, const void* blob, size_t size);
  BtrStmt& bindText(int index, const char* text);
  // An empty value binds NULL (a record without a tail).
  BtrStmt& bindOrNull(int index, const std::string& blob);
  // Steps once: true with a row, false at the end; throws on failure.
  bool step();
  // Steps to the end; returns the SQLite result so callers can tell a
  // constraint apart, and resets.
  int run();
  void reset();

  int64_t integer(int col) const { return sqlite3_column_int64(stmt_, col); }
  const uint8_t* blob(int col) const {
    return static_cast<const uint8_t*>(sqlite3_column_blob(stmt_, col));
  }
  size_t size(int col) const { return static_cast<size_t>(sqlite3_column_bytes(stmt_, col)); }
  std::string bytes(int col) const;

 private:
  sqlite3_stmt* stmt_ = nullptr;
};

// Resets a statement when the scope that used it ends.
class BtrReset {
 public:
  explicit BtrReset(BtrStmt& stmt) : stmt_(stmt) {}
  ~BtrReset() { stmt_.reset(); }
  BtrReset(const BtrReset&) = delete;
  BtrReset& operator=(const BtrReset&) = delete;

 private:
  BtrStmt& stmt_;
};

// Runs statements that return nothing; throws on failure.
void btrExec(sqlite3* db, const char* sql);
