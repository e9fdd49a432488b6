// A dictionary database for the converter's tests: a fresh SQLite file or
// PostgreSQL database with the shipped DDL loaded, a plain ODBC view of it,
// and a text dump of every dictionary row to compare states.
#pragma once

#include <memory>
#include <string>

#include "kttest.h"
#include "odbcplain.h"

enum class DictBackend { sqlite, postgres };

// "SQLite" or "PostgreSQL", for test names.
std::string dictBackendName(DictBackend backend);

// Executes every statement of a DDL file of the shipped set (one statement
// ends at a line holding ';', lines starting with "--" are skipped).
void loadDictionaryDdl(kttest::OdbcPlain& db, const std::string& file);

class DictDb {
 public:
  // For PostgreSQL the test must have checked KT_REQUIRE_PG first.
  DictDb(DictBackend backend, const kttest::TempDir& dir, const std::string& tag);
  const std::string& connString() const { return conn_; }
  kttest::OdbcPlain& plain() { return *plain_; }
  // Every row of the three tables in a fixed order, one line per row.
  std::string dump();

 private:
  std::unique_ptr<kttest::PgDatabase> pg_;
  std::string conn_;
  std::unique_ptr<kttest::OdbcPlain> plain_;
};
