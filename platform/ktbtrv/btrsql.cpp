/*
 * Turns SQLite result codes into the record manager's statuses and wraps one prepared statement. A
 * statement is prepared once, then bound, stepped and reset for each use, and its columns are read
 * while it stands on a row. Failures in preparing, step and btrExec surface as BtrFault, while run
 * hands the code back.
 */
#include "btrsql.h"

#include "btrstatus.h"

int16_t btrSqliteStatus(int rc) {
  // Extended codes keep the primary code in their low byte: SQLITE_BUSY_SNAPSHOT, 517, masks to 5
  // (SQLITE_BUSY) and answers 85.
  switch (rc & 0xFF) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      return kBtrFileInUse;
    case SQLITE_FULL:
      return kBtrDiskFull;
    case SQLITE_NOMEM:
      return kBtrOutOfMemory;
    case SQLITE_READONLY:
      return kBtrReadOnly;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
      return kBtrNotOurFile;
    case SQLITE_CONSTRAINT:
      return kBtrDuplicateKey;
    default:
      return kBtrIoError;
  }
}

BtrStmt::BtrStmt(sqlite3* db, const std::string& sql) {
  int rc = sqlite3_prepare_v3(db, sql.c_str(), static_cast<int>(sql.size()),
                              SQLITE_PREPARE_PERSISTENT, &stmt_, nullptr);
  if (rc != SQLITE_OK) throw BtrFault{btrSqliteStatus(rc)};
}

BtrStmt::~BtrStmt() { sqlite3_finalize(stmt_); }

// Assigning an empty BtrStmt finalizes the held statement, as ~BtrStore does before closing its
// connection.
BtrStmt& BtrStmt::operator=(BtrStmt&& other) noexcept {
  if (this != &other) {
    sqlite3_finalize(stmt_);
    stmt_ = other.stmt_;
    other.stmt_ = nullptr;
  }
  return *this;
}

BtrStmt& BtrStmt::bind(int index, int64_t value) {
  sqlite3_bind_int64(stmt_, index, value);
  return *this;
}

BtrStmt& BtrStmt::bind(int index, const std::string& blob) {
  return bind(index, blob.data(), blob.size());
}

// SQLite keeps the pointer, not a copy, so the caller's buffer must outlive the stepping.
BtrStmt& BtrStmt::bind(int index, const void* blob, size_t size) {
  // An empty value stays a BLOB, never NULL, so it orders with the others.
  sqlite3_bind_blob64(stmt_, index, size ? blob : "", size, SQLITE_STATIC);
  return *this;
}

BtrStmt& BtrStmt::bindText(int index, const char* text) {
  sqlite3_bind_text(stmt_, index, text, -1, SQLITE_STATIC);
  return *this;
}

BtrStmt& BtrStmt::bindOrNull(int index, const std::string& blob) {
  if (blob.empty()) {
    sqlite3_bind_null(stmt_, index);
    return *this;
  }
  return bind(index, blob);
}

bool BtrStmt::step() {
  int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  rc = sqlite3_reset(stmt_);
  throw BtrFault{btrSqliteStatus(rc)};
}

int BtrStmt::run() {
  int rc;
  while ((rc = sqlite3_step(stmt_)) == SQLITE_ROW) {
  }
  sqlite3_reset(stmt_);
  // DONE becomes 0, so callers can test the result as a plain error flag; bindings stay, unlike
  // after reset().
  return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

void BtrStmt::reset() {
  sqlite3_reset(stmt_);
  sqlite3_clear_bindings(stmt_);
}

// NULL and a zero-length blob both come back as "".
std::string BtrStmt::bytes(int col) const {
  const uint8_t* p = blob(col);
  return p ? std::string(reinterpret_cast<const char*>(p), size(col)) : std::string();
}

void btrExec(sqlite3* db, const char* sql) {
  int rc = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) throw BtrFault{btrSqliteStatus(rc)};
}
