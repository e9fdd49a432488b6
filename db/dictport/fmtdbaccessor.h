// FmtDbAccessor: the converter's one door to the dictionary tables
// FMT_NAMES, FMT_FIELDS and FMT_KEYS, over dbclient with the driver module
// odbcgate.  The connection is made on first use; the process then exchanges
// text in the suite's OEM code page (NLS_LANG for Oracle, PGCLIENTENCODING
// for PostgreSQL).  A connection string in keyed form that names neither a
// data source ("dsn") nor a custom string is a driver's full connection
// string and is sent whole.  Statements use nvl() as on Oracle; elsewhere it
// becomes coalesce().
//
// Reading returns the tables in the database's order and logs the requested
// names it did not find ("*** ERROR Не найдены таблицы: ..."); missingCount()
// says how many there were.  From PostgreSQL the texts are read in UTF-8, so
// a text that the OEM code page cannot hold reaches the caller exactly (and
// the export can refuse that one table) instead of failing the whole query.
//
// Importing runs in one transaction: the truncation (DELETE FROM, so it can
// be undone) or the max-id reads come first inside it, then each table goes
// in under a savepoint of its own; a table that fails is rolled back to it
// and keeps its old rows.  A table whose reader found a fault (fmttable.h)
// fails before anything of it is touched.  With truncation, a failed table
// rolls the whole run back, truncation included, and nothing is counted as
// inserted.  When the database itself ends the transaction (the savepoint is
// gone) or the commit fails, the first error is reported, the run is rolled
// back and counts 0 inserted, every table failed.  Every
// failure reaches the caller as std::runtime_error with readable text (the
// descriptions the driver reported, joined with "; ").
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "fmttable.h"
#include "ktdclient.h"

struct FmtQuery;

struct FmtInsertResult {
  int32_t inserted = 0;
  int32_t failed = 0;
};

class FmtDbAccessor {
 public:
  explicit FmtDbAccessor(std::string connString);
  ~FmtDbAccessor();
  FmtDbAccessor(const FmtDbAccessor&) = delete;
  FmtDbAccessor& operator=(const FmtDbAccessor&) = delete;

  CKtdConnection& open();
  // Every table, or those whose T_NAME is one of the names (null: all).
  FmtTableList readTables(const std::vector<std::string>* names);
  int32_t missingCount() const { return missing_; }
  void insertTables(const FmtTableList& tables, bool truncateFirst, FmtInsertResult* result);

  // The readable text of a client error.
  static std::string errorText(const XKtdError& e);
  // The description of the first error the driver listed.
  static std::string firstErrorText(const XKtdError& e);

 private:
  // Runs f; a client error leaves it as std::runtime_error with its
  // readable text, the environment's error list emptied.
  template <class F>
  auto guarded(F&& f) -> decltype(f());
  void connect();
  std::string dialect(const std::string& sql) const;
  // Runs one statement of plain parameters and closes its command.
  void runStatement(const std::string& sql, int32_t* id);
  // Reads the first column of the query's first row.
  int32_t readScalar(const std::string& sql, const char* failure);

  std::string nameWhereClause(const std::vector<std::string>& names) const;
  FmtTableList readAllTables(const std::vector<std::string>* names);
  // An OEM text as the database takes it while texts go in textPage_.
  std::string sentText(const std::string& oem) const;
  // A text column of a query as it is read in textPage_: one result column,
  // or textWidth() of them, which readText joins again.
  std::string textColumn(const char* column) const;
  int32_t textWidth() const;
  std::u16string readText(FmtQuery& q, int32_t first) const;
  void readFields(int32_t tableId, FmtTableElement& table);
  void readKeys(int32_t tableId, FmtTableElement& table);
  void reportMissingTables(const std::set<std::string>& names);

  void startRun(bool truncateFirst);
  void insertOne(const FmtTableElement& table, bool truncateFirst, FmtInsertResult& result);
  int32_t findTableId(const std::string& name);
  void deleteTable(const std::string& name);
  void savepoint(const char* verb);
  void insertTable(int32_t tableId, const FmtTableElement& table);
  void insertNameRow(int32_t tableId, const FmtTableElement& table);
  // Returns the id of each field name (the first field of a name keeps it).
  std::map<std::u16string, int32_t> insertFields(int32_t tableId, const FmtTableElement& table);
  void insertKeys(int32_t tableId, const FmtTableElement& table,
                  const std::map<std::u16string, int32_t>& fieldIds);
  // Runs the array-bound insert of cmd's parameters and clears them.
  void executeRows(CKtdCommand& cmd, const char* sql, uint32_t rows);

  std::string connString_;
  std::unique_ptr<CKtdEnvironment> env_;
  std::unique_ptr<CKtdConnection> con_;
  bool oracle_ = false;
  bool postgres_ = false;
  // The code page of the texts the database sends and takes: -1 the current
  // (OEM) one; UTF-8 while the tables are read from PostgreSQL.
  int textPage_ = -1;
  CKtdCommand rowsCmd_;
  CKtdCommand nameCmd_;
  int32_t nextFieldId_ = 1;
  int32_t nextTableId_ = 1;
  int32_t missing_ = 0;
};

template <class F>
auto FmtDbAccessor::guarded(F&& f) -> decltype(f()) {
  try {
    return f();
  } catch (const XKtdError& e) {
    std::string text = errorText(e);
    if (env_) env_->clearErrors();
    throw std::runtime_error(text);
  }
}
