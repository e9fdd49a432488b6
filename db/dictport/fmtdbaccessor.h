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
// the export can refuse that one table) instead of failing the whole query;
// the import reads the names it may replace the same way.
//
// Importing runs in one transaction: the truncation (DELETE FROM, so it can
// be undone) or the max-id reads and the one read of every table's name and
// id come first inside it, then each table goes in under a savepoint of its
// own; a table that fails is rolled back to it and keeps its old rows.  The
// run's statements are made once and prepared once (fmtrunstatements.h).  A
// table whose reader found a fault (fmttable.h) fails before anything of it
// is touched.  With truncation, a failed table rolls the whole run back,
// truncation included, and nothing is counted as inserted.  When the
// database itself ends the transaction (the savepoint is gone) or the
// commit fails, the first error is reported, the run is rolled back and
// counts 0 inserted, every table failed.  Every
// failure reaches the caller as std::runtime_error with readable text (the
// descriptions the driver reported, joined with "; ").
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include "fmttable.h"
#include "ktdclient.h"

struct FmtQuery;
struct FmtRunStatements;
struct FmtFieldRows;
struct FmtKeyRows;
struct FmtNameRow;
template <class Rows>
struct FmtRowInsert;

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
  // Runs one statement without parameters and closes its command.
  void runStatement(const std::string& sql);
  // Reads the first column of the query's first row.
  int32_t readScalar(const std::string& sql, const char* failure);

  std::string nameWhereClause(const std::vector<std::string>& names) const;
  // Runs f while the texts go in textPage_: UTF-8 on PostgreSQL.
  template <class F>
  auto inDatabaseTexts(F&& f) -> decltype(f());
  void readingInUtf8(bool on);
  FmtTableList readAllTables(const std::vector<std::string>* names);
  // An OEM text as the database takes it while texts go in textPage_.
  std::string sentText(const std::string& oem) const;
  // A text column of a query as it is read in textPage_: one result column,
  // or textWidth() of them, which readText joins again.
  std::string textColumn(const char* column) const;
  int32_t textWidth() const;
  std::u16string readText(FmtQuery& q, int32_t first) const;
  // A last result column telling which of the text columns holds more bytes
  // than its width ('1' for the first, '0' for none): SQLite keeps whatever
  // it is given, which the read would cut to the column's width.
  std::string overWidthColumn(std::initializer_list<std::pair<const char*, int>> columns) const;
  // PostgreSQL and Oracle hold no text longer than its column: no such
  // column is read from them.
  bool checksWidths() const { return !postgres_ && !oracle_; }
  // "<keyword>column IN (ids of the tables the condition of FMT_NAMES
  // chooses)", empty without a condition.
  std::string tableIdsClause(const char* keyword, const std::string& column,
                             const std::string& where) const;
  void readFields(const std::string& where, const std::vector<std::string>* names,
                  const std::map<int32_t, FmtTableElement*>& byId);
  void readKeys(const std::string& where, const std::vector<std::string>* names,
                const std::map<int32_t, FmtTableElement*>& byId);
  void reportMissingTables(const std::set<std::string>& names);

  // On SQLite: the journals of savepoints and statements stay in memory.
  void keepJournalsInMemory();
  void startRun(bool truncateFirst);
  // The ids of every name of FMT_NAMES, read once for a run that replaces
  // tables by name.
  void readTableIds();
  void insertOne(const FmtTableElement& table, bool truncateFirst, FmtInsertResult& result);
  int32_t findTableId(const std::string& name) const;
  // Deletes the rows of the name's table and returns its id (-1: none).
  int32_t deleteTable(const std::string& name);
  void savepoint(CKtdCommand& cmd);
  void insertTable(int32_t tableId, const FmtTableElement& table);
  void insertNameRow(int32_t tableId, const FmtTableElement& table);
  // Returns the id of each field name (the first field of a name keeps it).
  std::map<std::u16string, int32_t> insertFields(int32_t tableId, const FmtTableElement& table);
  void insertKeys(int32_t tableId, const FmtTableElement& table,
                  const std::map<std::u16string, int32_t>& fieldIds);
  // The rows of a table appended to row arrays, ids taken as the inserts
  // take them; a failure can leave part of the table's rows appended.
  std::map<std::u16string, int32_t> collectFields(int32_t tableId, const FmtTableElement& table,
                                                  FmtFieldRows& rows);
  uint32_t collectKeys(int32_t tableId, const FmtTableElement& table,
                       const std::map<std::u16string, int32_t>& fieldIds, FmtKeyRows& rows);
  void collectNameRow(int32_t tableId, const FmtTableElement& table, FmtNameRow& rows);
  // Several tables under one savepoint, each statement once for all of them
  // (PostgreSQL); a batch that cannot be gathered whole, or that the
  // database refuses, goes again table by table.  True when it went in.
  bool insertBatch(const std::vector<const FmtTableElement*>& batch, bool truncateFirst,
                   FmtInsertResult& result);
  void executeBatch(uint32_t tables, uint32_t fields, uint32_t keys);
  // Runs the insert of the current table's rows: one array-bound
  // execution, or statements that list the rows.
  template <class Rows>
  void executeRows(FmtRowInsert<Rows>& insert, uint32_t count);

  std::string connString_;
  std::unique_ptr<CKtdEnvironment> env_;
  std::unique_ptr<CKtdConnection> con_;
  bool oracle_ = false;
  bool postgres_ = false;
  // The code page of the texts the database sends and takes: -1 the current
  // (OEM) one; UTF-8 while the tables are read from PostgreSQL.
  int textPage_ = -1;
  bool listRows_ = false;
  std::unique_ptr<FmtRunStatements> run_;
  // Name to ids of the FMT_NAMES rows, kept up to date through the run.
  std::map<std::string, std::set<int32_t>> tableIds_;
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

template <class F>
auto FmtDbAccessor::inDatabaseTexts(F&& f) -> decltype(f()) {
  if (!postgres_) return f();
  readingInUtf8(true);
  try {
    if constexpr (std::is_void_v<decltype(f())>) {
      f();
      readingInUtf8(false);
    } else {
      auto result = f();
      readingInUtf8(false);
      return result;
    }
  } catch (...) {
    // The error that ended the reading is the one that counts.
    if (textPage_ >= 0) {
      try {
        readingInUtf8(false);
      } catch (const std::exception&) {
        textPage_ = -1;
      }
    }
    throw;
  }
}
