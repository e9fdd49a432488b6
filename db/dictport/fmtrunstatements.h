// The statements of one import run, made once on its connection and run
// again for every table: the driver prepares each on its first execution
// and executes it again with new parameters.  The row arrays of FMT_FIELDS
// and FMT_KEYS live here, beside the statements that hold their addresses.
//
// The rows of a table go in with one array-bound execution per statement,
// or, where the driver prepares a statement again for every row of an
// array (SQLite's), as statements that list up to kRowsPerInsert rows in
// one VALUES clause: one such statement per row count, bound once.  On
// PostgreSQL, where every statement is a round trip to the server, the
// rows of several tables go in together (FmtDbAccessor::insertBatch).
//
// SQLite's driver keeps a statement it takes for a query prepared and only
// resets it for the next execution, but prepares any other statement again
// on every execution, which costs more than running it; it takes a
// statement that begins with a WITH clause for a query.  On SQLite the run's
// inserts and deletes therefore take their parameters from a WITH clause
// (the "kept" form), and each is prepared once for the run.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <tuple>

#include "fmtcolumns.h"
#include "fmtrowarrays.h"
#include "ktdclient.h"

// One command per statement text, prepared unless it is one of the
// session's own (the savepoints, which are cheap to send whole).
struct FmtStatement : CKtdCommand {
  FmtStatement(CKtdConnection& con, const std::string& text, bool prepared = true)
      : CKtdCommand(con, text.c_str(), KTDCURSOR_FORWARD_ONLY, 0, prepared, 0) {}
};

// Calls f(column of a, column of b, parameter name) for every column of
// two row sets, in statement order.
template <class Rows, class F>
void fmtEachColumn(Rows& a, Rows& b, F f) {
  std::apply(
      [&](auto... member) {
        size_t i = 0;
        (f(a.*member, b.*member, Rows::kNames[i++]), ...);
      },
      Rows::kColumns);
}

struct FmtFieldRows {
  static constexpr int32_t kNameSlot = 128;
  static constexpr int32_t kCommentSlot = 129;
  FmtValueColumn<int32_t> id, fmtId, type, size, offset;
  FmtTextColumn name{kNameSlot}, comment{kCommentSlot};
  FmtValueColumn<int16_t> outLen, decPoint;
  FmtValueColumn<char> hidden;

  static constexpr const char* kInsert =
      "INSERT INTO fmt_fields (t_id, t_fmtid, t_name, t_type, t_size, t_offset, t_outlen, "
      "t_decpoint, t_hidden, t_comment) ";
  static constexpr auto kColumns = std::make_tuple(
      &FmtFieldRows::id, &FmtFieldRows::fmtId, &FmtFieldRows::name, &FmtFieldRows::type,
      &FmtFieldRows::size, &FmtFieldRows::offset, &FmtFieldRows::outLen, &FmtFieldRows::decPoint,
      &FmtFieldRows::hidden, &FmtFieldRows::comment);
  static constexpr const char* kNames[] = {"t_id",     "t_fmtid",  "t_name",   "t_type",
                                           "t_size",   "t_offset", "t_outlen", "t_decpoint",
                                           "t_hidden", "t_comment"};
};

struct FmtKeyRows {
  FmtValueColumn<int32_t> fmtId, keyNum, segNum, fieldId, type, nullValue;
  FmtValueColumn<int16_t> flags, isReal;
  FmtTextColumn comment{FmtFieldRows::kCommentSlot};

  static constexpr const char* kInsert =
      "INSERT INTO FMT_KEYS (T_FMTID, T_KEYNUM, T_SEGNUM, T_FMTFLDID, T_FLAGS, T_TYPE, "
      "T_NULLVAL, T_ISREAL, T_COMMENT) ";
  static constexpr auto kColumns =
      std::make_tuple(&FmtKeyRows::fmtId, &FmtKeyRows::keyNum, &FmtKeyRows::segNum,
                      &FmtKeyRows::fieldId, &FmtKeyRows::flags, &FmtKeyRows::type,
                      &FmtKeyRows::nullValue, &FmtKeyRows::isReal, &FmtKeyRows::comment);
  static constexpr const char* kNames[] = {"t_fmtid",    "t_keynum", "t_segnum",
                                           "t_fmtfldid", "t_flags",  "t_type",
                                           "t_nullval",  "t_isreal", "t_comment"};
};

// The FMT_NAMES row of the current table: one row, bound once for the run.
struct FmtNameRow {
  FmtValueColumn<int32_t> id, cacheSize, blobLen, flags;
  FmtValueColumn<int16_t> pkIdx, blobType;
  FmtTextColumn name{kFmtTableNameWidth + 1}, owner{kFmtOwnerWidth + 1},
      comment{FmtFieldRows::kCommentSlot};

  static constexpr const char* kInsert =
      "INSERT INTO FMT_NAMES (T_ID, T_NAME, T_OWNER, T_CACHESIZE, T_PKIDX, T_BLOBTYPE, "
      "T_BLOBLEN, T_COMMENT, T_FLAGS) ";
  static constexpr auto kColumns =
      std::make_tuple(&FmtNameRow::id, &FmtNameRow::name, &FmtNameRow::owner,
                      &FmtNameRow::cacheSize, &FmtNameRow::pkIdx, &FmtNameRow::blobType,
                      &FmtNameRow::blobLen, &FmtNameRow::comment, &FmtNameRow::flags);
  static constexpr const char* kNames[] = {"t_id",        "t_name",    "t_owner",
                                           "t_cachesize", "t_pkidx",   "t_blobtype",
                                           "t_bloblen",   "t_comment", "t_flags"};
};

// The VALUES clause of one row of Rows: "(?, ?, ...)".
template <class Rows>
std::string fmtRowMarkers() {
  std::string markers = "(?";
  for (size_t i = 1; i < std::tuple_size_v<decltype(Rows::kColumns)>; ++i) markers += ", ?";
  return markers + ")";
}

// "INSERT INTO t (columns) " with the rows of a VALUES clause, plain or kept.
inline std::string fmtInsertText(const char* insert, const std::string& values, bool kept) {
  if (!kept) return insert + ("VALUES " + values);
  return "WITH fmt_rows AS (VALUES " + values + ") " + insert + "SELECT * FROM fmt_rows";
}

// "delete from <table> where <column> = ?", plain or kept.
inline std::string fmtDeleteText(const char* table, const char* column, bool kept) {
  std::string from = std::string("delete from ") + table + " where " + column + " = ";
  if (!kept) return from + "?";
  return "WITH fmt_id AS (VALUES (?)) " + from + "(SELECT column1 FROM fmt_id)";
}

// The rows of one table kind with their statements.
template <class Rows>
struct FmtRowInsert {
  static constexpr uint32_t kRowsPerInsert = 64;

  // A statement of n rows in one VALUES clause with its own rows, bound once.
  struct Listed {
    Listed(CKtdConnection& con, uint32_t n) : cmd(con, listText(n)) {
      fmtEachColumn(rows, rows, [&](auto& column, auto&, const char*) { column.resize(n); });
      for (uint32_t r = 0; r < n; ++r)
        fmtEachColumn(rows, rows,
                      [&](auto& column, auto&, const char*) { column.bindRow(cmd, r); });
    }
    static std::string listText(uint32_t n) {
      std::string values = fmtRowMarkers<Rows>();
      for (uint32_t r = 1; r < n; ++r) values += ", " + fmtRowMarkers<Rows>();
      return fmtInsertText(Rows::kInsert, values, true);
    }
    FmtStatement cmd;
    Rows rows;
  };

  explicit FmtRowInsert(CKtdConnection& con)
      : connection(con),
        arrayCmd(con, fmtInsertText(Rows::kInsert, fmtRowMarkers<Rows>(), false)) {}

  Listed& listed(uint32_t n) {
    std::unique_ptr<Listed>& made = byCount[n];
    if (!made) made = std::make_unique<Listed>(connection, n);
    return *made;
  }

  CKtdConnection& connection;
  Rows rows;  // the rows of the current table
  FmtStatement arrayCmd;
  std::map<uint32_t, std::unique_ptr<Listed>> byCount;
};

struct FmtRunStatements {
  // kept: the statements take the form SQLite's driver keeps prepared.
  FmtRunStatements(CKtdConnection& con, bool kept)
      : setSavepoint(con, "SAVEPOINT fmt_table", false),
        rollbackToSavepoint(con, "ROLLBACK TO SAVEPOINT fmt_table", false),
        releaseSavepoint(con, "RELEASE SAVEPOINT fmt_table", false),
        deleteName(con, fmtDeleteText("fmt_names", "t_id", kept)),
        deleteFields(con, fmtDeleteText("fmt_fields", "t_fmtid", kept)),
        deleteKeys(con, fmtDeleteText("fmt_keys", "t_fmtid", kept)),
        insertName(con, fmtInsertText(FmtNameRow::kInsert, fmtRowMarkers<FmtNameRow>(), kept)),
        fields(con),
        keys(con),
        names(con),
        deleteNames(con, fmtDeleteText("fmt_names", "t_id", false)),
        deleteAllFields(con, fmtDeleteText("fmt_fields", "t_fmtid", false)),
        deleteAllKeys(con, fmtDeleteText("fmt_keys", "t_fmtid", false)) {
    for (CKtdCommand* cmd : {&deleteName, &deleteFields, &deleteKeys})
      cmd->addParam("", KTDLONG, &deleteId, &deleteIdLength, deleteIdLength);
    fmtEachColumn(nameRow, nameRow, [&](auto& column, auto&, const char* name) {
      column.resize(1);
      column.bind(insertName, name);
    });
  }

  FmtStatement setSavepoint, rollbackToSavepoint, releaseSavepoint;
  FmtStatement deleteName, deleteFields, deleteKeys;
  int32_t deleteId = 0, deleteIdLength = 4;
  FmtStatement insertName;
  FmtNameRow nameRow;
  FmtRowInsert<FmtFieldRows> fields;
  FmtRowInsert<FmtKeyRows> keys;
  // Several tables at once: their FMT_NAMES rows, and the ids of the old
  // tables they replace, for the three deletes as arrays.
  FmtRowInsert<FmtNameRow> names;
  FmtStatement deleteNames, deleteAllFields, deleteAllKeys;
  FmtValueColumn<int32_t> replacedIds;
};
