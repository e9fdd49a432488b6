// The converter's database side against plain unixODBC code doing the same
// work, on the generated dictionary, in the same run: the import (truncate,
// then one savepoint, one FMT_NAMES row and two array-bound inserts per
// table, one commit) and the export (the same SELECTs, every row fetched,
// and the same bytes written to one file per table).  SQLite uses a
// temporary file; PostgreSQL runs when KT_TEST_PG names a server
// (scripts/pg-server build/bench/dictport_bench).  The plain code sends its
// statements whole, or prepares them once, or prepares them once and runs
// the inserts one row at a time with the same bound buffers.  Wall-clock
// time.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <deque>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "benchdict.h"
#include "exportdriver.h"
#include "fmtdbaccessor.h"
#include "fmtreader.h"
#include "fmttext.h"
#include "plainodbc.h"

namespace {

std::string pgConnString() {
  const char* v = std::getenv("KT_TEST_PG");
  return v ? v : "";
}

// A database of its own for each size on the PostgreSQL server.
std::string pgDatabase(int n) {
  // The size is part of the name, so 200 and 2000 tables use ktconv200 and ktconv2000.
  std::string name = "ktconv" + std::to_string(n);
  {
    // This connection stays in autocommit, ODBC's default, because PostgreSQL refuses to create or
    // drop a database inside a transaction. The block closes it before the new database is used.
    PlainOdbc server(pgConnString());
    server.exec("DROP DATABASE IF EXISTS " + name);
    server.exec("CREATE DATABASE " + name);
  }
  std::string cs = pgConnString();
  size_t at = cs.find("Database=postgres");
  if (at == std::string::npos) throw std::runtime_error("KT_TEST_PG names no Database=postgres");
  // 17 is the length of "Database=postgres"; the rest of the string, such as server and user,
  // carries over to the new database.
  return cs.replace(at, 17, "Database=" + name);
}

// One database per backend and size, holding the generated dictionary;
// the export's files and their bytes.
struct Setup {
  // Doubles as the mark that the entry has been built; setup() tests it for emptiness.
  std::string connString;
  FmtTableList tables;
  std::string outDir;
  std::map<std::string, std::string> fileBytes;  // table name -> document
};

void loadDdl(PlainOdbc& p, bool pg) {
  // Dropping first lets the scripts create the tables again in a database that already has them.
  for (const char* table : {"FMT_NAMES", "FMT_FIELDS", "FMT_KEYS"})
    p.exec(std::string("DROP TABLE IF EXISTS ") + table);
  std::ifstream in(std::string(KT_DDL_DIR) + (pg ? "/fmt_postgresql.sql" : "/fmt_sqlite.sql"));
  std::string line, statement;
  while (std::getline(in, line)) {
    // Lines that begin with -- are left out, so a semicolon in such a comment cannot end a
    // statement.
    if (line.rfind("--", 0) == 0) continue;
    statement += line + "\n";
    // The cut falls at the end of the line holding a semicolon, so the scripts must end a
    // statement with its line. Text left over without a semicolon is not run.
    if (line.find(';') != std::string::npos) {
      p.exec(statement);
      statement.clear();
    }
  }
}

// Builds the database on the first call for a backend and size and hands out the same entry
// afterwards. The benchmarks therefore share one database, and the first of them pays for the
// setup outside its timed loop.
const Setup& setup(bool pg, int n) {
  static std::map<std::pair<bool, int>, Setup> made;
  Setup& s = made[{pg, n}];
  if (!s.connString.empty()) return s;
  const CDictionary& d = dictionary(n);
  s.connString = pg ? pgDatabase(n) : "Driver=SQLite3;Database=" + benchTempDir() + "/fmt.db";
  {
    // The block disconnects before the accessor opens the same database below.
    PlainOdbc p(s.connString);
    loadDdl(p, pg);
  }
  s.tables = readXmlDirectory(d.dir, false, nullptr);
  // The export below reads from the database, so the dictionary must be in it first.
  FmtDbAccessor(s.connString).insertTables(s.tables, true, nullptr);
  s.outDir = benchTempDir();
  // Same arguments as the timed export without validation, so the files read below are what that
  // export produces.
  exportTables(FmtDbAccessor(s.connString).readTables(nullptr), s.outDir, true, false, 4, nullptr);
  for (const auto& t : s.tables) {
    std::string name = wideToNarrow(t->name);
    std::ifstream in(s.outDir + "/" + name + ".xml", std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    // The plain export writes these bytes back, which spares it from building XML and leaves the
    // database and file work to be measured.
    s.fileBytes[name] = bytes.str();
  }
  return s;
}

bool skipped(benchmark::State& state, bool pg) {
  if (pg && pgConnString().empty()) {
    state.SkipWithError("KT_TEST_PG not set");
    return true;
  }
  return false;
}

// ---- Import -----------------------------------------------------------------

// With truncation the tables go into emptied dictionary tables; without it
// (the converter's default) each table is looked up by name and its old
// rows deleted first, and ids go on from the largest.
void importDictport(benchmark::State& state, bool pg, bool truncate) {
  // Tested before setup(), which would otherwise try to connect with an empty string.
  if (skipped(state, pg)) return;
  const Setup& s = setup(pg, int(state.range(0)));
  for (auto _ : state) {
    FmtInsertResult result;
    // The accessor is made anew in each iteration, just as the plain side opens a new connection
    // per import.
    FmtDbAccessor(s.connString).insertTables(s.tables, truncate, &result);
    // A count that differs from the input would make the timing meaningless, so it becomes the
    // benchmark's error.
    if (result.inserted != int32_t(s.tables.size())) state.SkipWithError("tables lost");
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Column-wise parameter arrays bound once, refilled per table.
struct ImportArrays {
  // Most rows a table may have for either insert, as the filling loops rely on it. The generated
  // tables need 30 for fields and 3 * 2 = 6 for key segments.
  static constexpr int kRows = 64;
  // Key rows use six integer columns and field rows the first five; both use the two short ones.
  SQLINTEGER i32[6][kRows];
  SQLSMALLINT i16[2][kRows];
  // The second dimension is the distance between two rows' texts and must equal the width given to
  // bindText.
  char name[kRows][128], comment[kRows][129], hidden[kRows][2];
  // One length column for each of the ten parameters of the fields insert; the key rows borrow two
  // of them.
  SQLLEN len[10][kRows];
};

void bindInt(SQLHSTMT st, int n, SQLINTEGER* values, SQLLEN* lengths) {
  // For an integer the driver looks at the length entry just for special marks such as
  // SQL_NULL_DATA, so the 0 and the SQL_NTS used here both stand for an ordinary value.
  SQLBindParameter(st, n, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, values, 0, lengths);
}
void bindShort(SQLHSTMT st, int n, SQLSMALLINT* values, SQLLEN* lengths) {
  SQLBindParameter(st, n, SQL_PARAM_INPUT, SQL_C_SSHORT, SQL_SMALLINT, 0, 0, values, 0, lengths);
}
void bindText(SQLHSTMT st, int n, char* values, SQLLEN width, SQLLEN* lengths) {
  // The width serves twice, as the buffer size and as the step from row to row in an array. The
  // column size is one less, without the terminator: 129 gives 128.
  SQLBindParameter(st, n, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, width - 1, 0, values, width,
                   lengths);
}

// How the plain side runs its statements: sent whole each time, prepared
// once and executed again with whole parameter arrays, prepared once and
// executed once per row, or (the inserts of fields and keys) as statements
// that list a table's rows in one VALUES clause, one per row count.
enum PlainMode { kDirect, kPrepared, kRowByRow, kListed };

// A statement of the plain side: prepared once and executed again and
// again, or sent whole each time.
struct PlainStatement {
  // Keeps the pointer to the text, not a copy, so the text must outlive the statement. Literals
  // do, and PlainListed stores its own.
  PlainStatement(PlainOdbc& p, const char* text, bool prepared)
      : st(p.statement()), sql(text), prepared(prepared) {
    if (prepared) plainCheck(SQLPrepare(st, (SQLCHAR*)sql, SQL_NTS), SQL_HANDLE_STMT, st, sql);
    // By column means that each parameter has its own array, the way ImportArrays is laid out.
    SQLSetStmtAttr(st, SQL_ATTR_PARAM_BIND_TYPE, (SQLPOINTER)SQL_PARAM_BIND_BY_COLUMN, 0);
  }
  ~PlainStatement() { SQLFreeHandle(SQL_HANDLE_STMT, st); }
  // Sends the first rows entries of the bound arrays. Bound memory is read at this moment, so
  // callers change their variables and execute again without binding anew. After a SELECT the
  // caller must close the cursor before the next call.
  void execute(SQLULEN rows) {
    SQLSetStmtAttr(st, SQL_ATTR_PARAMSET_SIZE, (SQLPOINTER)rows, 0);
    plainCheck(prepared ? SQLExecute(st) : SQLExecDirect(st, (SQLCHAR*)sql, SQL_NTS),
               SQL_HANDLE_STMT, st, sql);
  }
  // Lets the statement be passed straight to the bind functions and to ODBC calls.
  operator SQLHSTMT() const { return st; }
  SQLHSTMT st;
  const char* sql;
  bool prepared;
};

// Statements that list n rows in one VALUES clause, prepared once for each
// row count and bound to the first n rows of the arrays.
class PlainListed {
 public:
  using BindRow = std::function<void(SQLHSTMT, SQLUSMALLINT first, int row)>;
  PlainListed(PlainOdbc& p, std::string head, int columns, BindRow bind)
      : p_(p), head_(std::move(head)), columns_(columns), bind_(std::move(bind)) {}
  // Expects at least one row, since the text starts with one tuple whatever the count. The first
  // call for a count builds, prepares and binds; later ones find the statement in byCount_ and
  // send what the arrays hold now.
  void execute(int rows) {
    std::unique_ptr<PlainStatement>& st = byCount_[rows];
    if (!st) {
      // With three columns the tuple is (?, ?, ?), and two rows give (?, ?, ?), (?, ?, ?).
      std::string tuple = "(?";
      for (int c = 1; c < columns_; ++c) tuple += ", ?";
      tuple += ")";
      std::string text = head_ + tuple;
      for (int r = 1; r < rows; ++r) text += ", " + tuple;
      texts_.push_back(text);
      st = std::make_unique<PlainStatement>(p_, texts_.back().c_str(), true);
      // Parameters are numbered from 1 through all tuples: with ten columns, row 2 starts at
      // parameter 21.
      for (int r = 0; r < rows; ++r) bind_(*st, SQLUSMALLINT(r * columns_ + 1), r);
    }
    // One parameter set, because the rows are spread over the parameters of a single statement: 30
    // fields make 300 of them.
    st->execute(1);
  }

 private:
  PlainOdbc& p_;
  std::string head_;
  int columns_;
  BindRow bind_;
  // A deque because adding at its end leaves the existing strings in place; the statements hold
  // pointers to their characters.
  std::deque<std::string> texts_;
  // Declared after texts_ and so destroyed before it, while the texts still exist.
  std::map<int, std::unique_ptr<PlainStatement>> byCount_;
};

// The largest id of a table, 0 when it is empty.
SQLINTEGER maxId(PlainOdbc& p, const char* sql) {
  // Not prepared, as it runs once per import.
  PlainStatement st(p, sql, false);
  st.execute(1);
  SQLINTEGER value = 0;
  SQLLEN length = 0;
  SQLBindCol(st, 1, SQL_C_SLONG, &value, 0, &length);
  // The queries use coalesce over max, which yields a row even for an empty table, so a missing
  // row is an error.
  if (!SQL_SUCCEEDED(SQLFetch(st))) throw std::runtime_error(sql);
  return value;
}

// Looks the table up by name and deletes its old rows, as the converter
// does before it inserts a table again.
struct PlainReplace {
  PlainReplace(PlainOdbc& p, bool prepared)
      : find(p, "select t_id from fmt_names where t_name = ?", prepared),
        names(p, "delete from fmt_names where t_id = ?", prepared),
        fields(p, "delete from fmt_fields where t_fmtid = ?", prepared),
        keys(p, "delete from fmt_keys where t_fmtid = ?", prepared) {
    bindText(find, 1, name, sizeof name, &nts);
    // The id lands in found, which is also the parameter of the three deletes, so it needs no
    // copying. The object must stay where it is, because the statements hold the addresses of its
    // members.
    SQLBindCol(find, 1, SQL_C_SLONG, &found, 0, &foundLength);
    for (PlainStatement* st : {&names, &fields, &keys}) bindInt(*st, 1, &found, &zero);
  }
  void run(const std::string& table) {
    std::strcpy(name, table.c_str());
    find.execute(1);
    bool there = SQL_SUCCEEDED(SQLFetch(find));
    // The cursor has to be closed before find can execute for the next table; the fetched id stays
    // in found.
    SQLCloseCursor(find);
    // A table not yet in the dictionary has nothing to delete.
    if (!there) return;
    // A delete that matches no rows passes, since plainCheck accepts SQL_NO_DATA.
    for (PlainStatement* st : {&names, &fields, &keys}) st->execute(1);
  }
  PlainStatement find, names, fields, keys;
  char name[128];
  SQLINTEGER found = 0;
  SQLLEN nts = SQL_NTS, zero = 0, foundLength = 0;
};

// Does one whole import on its own connection: emptying or id lookup, binding, then the rows of
// each table, then the commit. Connecting and preparing are thus part of each iteration. The modes
// differ in how the rows travel; the values are the same.
void importPlainOnce(const Setup& s, bool pg, PlainMode mode, bool truncate) {
  // kDirect alone sends its texts whole; row by row and listed are prepared as well.
  const bool prepared = mode != kDirect, rowByRow = mode == kRowByRow, listed = mode == kListed;
  PlainOdbc p(s.connString);
  if (!pg) p.exec("PRAGMA temp_store = MEMORY");  // as dictport keeps its journals
  // From here on everything is one transaction, which the savepoints need on PostgreSQL and which
  // ends with the commit at the bottom.
  SQLSetConnectAttr(p.dbc, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)SQL_AUTOCOMMIT_OFF, 0);
  int32_t tableId = 1, fieldId = 1;
  if (truncate) {
    p.exec("DELETE FROM FMT_NAMES");
    p.exec("DELETE FROM FMT_FIELDS");
    p.exec("DELETE FROM FMT_KEYS");
  } else {
    // Read before any old row is deleted, so new ids cannot meet existing ones: a largest t_id of
    // 200 makes the first new table 201.
    tableId = maxId(p, "select coalesce(max(t_id),0) from fmt_names") + 1;
    fieldId = maxId(p, "select coalesce(max(t_id),0) from fmt_fields") + 1;
  }
  PlainReplace replace(p, prepared);
  static ImportArrays a;
  PlainStatement names(p,
                       "INSERT INTO FMT_NAMES (T_ID, T_NAME, T_OWNER, T_CACHESIZE, T_PKIDX, "
                       "T_BLOBTYPE, T_BLOBLEN, T_COMMENT, T_FLAGS) VALUES (?, ?, ?, ?, ?, ?, ?, ?, "
                       "?)",
                       prepared);
  PlainStatement fields(p,
                        "INSERT INTO fmt_fields (t_id, t_fmtid, t_name, t_type, t_size, t_offset, "
                        "t_outlen, t_decpoint, t_hidden, t_comment) VALUES (?, ?, ?, ?, ?, ?, ?, "
                        "?, ?, ?)",
                        prepared);
  PlainStatement keys(p,
                      "INSERT INTO FMT_KEYS (T_FMTID, T_KEYNUM, T_SEGNUM, T_FMTFLDID, T_FLAGS, "
                      "T_TYPE, T_NULLVAL, T_ISREAL, T_COMMENT) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
                      prepared);
  // Texts end with a zero byte, so SQL_NTS fits them. Column 8 is the hidden flag, a single byte
  // that may itself be 0 and would then read as empty text, hence the explicit length 1.
  for (int c = 0; c < 10; ++c)
    for (int r = 0; r < ImportArrays::kRows; ++r) a.len[c][r] = c == 8 ? 1 : SQL_NTS;
  char tname[31], owner[31], tcomment[129];
  SQLINTEGER tid, cache, blobLen, flags;
  SQLSMALLINT pk, blobType;
  SQLLEN nts = SQL_NTS, zero = 0;
  // The names row is bound to plain variables, since one row is sent per table; assigning them and
  // executing is enough.
  bindInt(names, 1, &tid, &zero);
  bindText(names, 2, tname, 31, &nts);
  bindText(names, 3, owner, 31, &nts);
  bindInt(names, 4, &cache, &zero);
  bindShort(names, 5, &pk, &zero);
  bindShort(names, 6, &blobType, &zero);
  bindInt(names, 7, &blobLen, &zero);
  bindText(names, 8, tcomment, 129, &nts);
  bindInt(names, 9, &flags, &zero);
  bindInt(fields, 1, a.i32[0], a.len[0]);
  bindInt(fields, 2, a.i32[1], a.len[1]);
  bindText(fields, 3, &a.name[0][0], 128, a.len[2]);
  bindInt(fields, 4, a.i32[2], a.len[3]);
  bindInt(fields, 5, a.i32[3], a.len[4]);
  bindInt(fields, 6, a.i32[4], a.len[5]);
  bindShort(fields, 7, a.i16[0], a.len[6]);
  bindShort(fields, 8, a.i16[1], a.len[7]);
  bindText(fields, 9, &a.hidden[0][0], 2, a.len[8]);
  bindText(fields, 10, &a.comment[0][0], 129, a.len[9]);
  // The key rows reuse the same arrays with a binding of their own.
  for (int c = 0; c < 6; ++c) bindInt(keys, c < 4 ? c + 1 : c + 2, a.i32[c], a.len[0]);
  bindShort(keys, 5, a.i16[0], a.len[0]);
  bindShort(keys, 8, a.i16[1], a.len[0]);
  bindText(keys, 9, &a.comment[0][0], 129, a.len[9]);
  // Binds the columns like the fields statement above, but to the address of a single row r
  // instead of the start of an array.
  PlainListed listedFields(
      p,
      "INSERT INTO fmt_fields (t_id, t_fmtid, t_name, t_type, t_size, t_offset, t_outlen, "
      "t_decpoint, t_hidden, t_comment) VALUES ",
      10, [&](SQLHSTMT st, SQLUSMALLINT f, int r) {
        bindInt(st, f, &a.i32[0][r], &a.len[0][r]);
        bindInt(st, f + 1, &a.i32[1][r], &a.len[1][r]);
        bindText(st, f + 2, a.name[r], 128, &a.len[2][r]);
        // Here c = 2 is the fourth column, t_type, with length column 3; c = 3 and 4 follow as
        // size and offset.
        for (int c = 2; c < 5; ++c)
          bindInt(st, SQLUSMALLINT(f + c + 1), &a.i32[c][r], &a.len[c + 1][r]);
        bindShort(st, f + 6, &a.i16[0][r], &a.len[6][r]);
        bindShort(st, f + 7, &a.i16[1][r], &a.len[7][r]);
        bindText(st, f + 8, a.hidden[r], 2, &a.len[8][r]);
        bindText(st, f + 9, a.comment[r], 129, &a.len[9][r]);
      });
  PlainListed listedKeys(
      p,
      "INSERT INTO FMT_KEYS (T_FMTID, T_KEYNUM, T_SEGNUM, T_FMTFLDID, T_FLAGS, T_TYPE, "
      "T_NULLVAL, T_ISREAL, T_COMMENT) VALUES ",
      9, [&](SQLHSTMT st, SQLUSMALLINT f, int r) {
        // The same gap as in the array binding: c = 4 goes to f + 5, past the flags at f + 4.
        for (int c = 0; c < 6; ++c)
          bindInt(st, SQLUSMALLINT(f + (c < 4 ? c : c + 1)), &a.i32[c][r], &a.len[0][r]);
        bindShort(st, f + 4, &a.i16[0][r], &a.len[0][r]);
        bindShort(st, f + 7, &a.i16[1][r], &a.len[0][r]);
        bindText(st, f + 8, a.comment[r], 129, &a.len[9][r]);
      });

  for (const auto& t : s.tables) {
    // One savepoint per table, so that the plain side pays for the same round trips as the
    // converter.
    p.exec("SAVEPOINT fmt_table");
    // Done inside the savepoint and before the names row goes in, or the lookup would find the new
    // row.
    if (!truncate) replace.run(wideToNarrow(t->name));
    tid = tableId;
    std::strcpy(tname, wideToNarrow(t->name).c_str());
    std::strcpy(owner, wideToNarrow(t->owner).c_str());
    std::strcpy(tcomment, wideToNarrow(t->comment).c_str());
    cache = t->cacheSize, pk = int16_t(t->pkIdx), blobType = int16_t(t->blobType);
    // Two bits in one number: a table that is both structure and temporary gets 0x30.
    blobLen = t->blobLen, flags = (t->structure ? 0x20 : 0) | (t->temporary ? 0x10 : 0);
    names.execute(1);
    // Field ids by name, filled while the fields are written and read by the key segments, which
    // know their field by name.
    std::map<std::u16string, int32_t> ids;
    int32_t offset = 0, r = 0;
    for (const auto& f : t->fields) {
      a.i32[0][r] = fieldId, a.i32[1][r] = tableId, a.i32[2][r] = f.type, a.i32[3][r] = f.size;
      a.i32[4][r] = offset, a.i16[0][r] = int16_t(f.outLen), a.i16[1][r] = int16_t(f.decPoint);
      std::strcpy(a.name[r], wideToNarrow(f.name).c_str());
      std::strcpy(a.comment[r], wideToNarrow(f.comment).c_str());
      a.hidden[r][0] = f.hidden ? 1 : 0;
      // The offset is the sum of the sizes before the field: with fields of 20 the third lies at
      // 40.
      offset += f.size;
      // A repeated name keeps its first id, while fieldId still moves on. The counter runs through
      // all tables, so field ids are unique across the import.
      ids.emplace(f.name, fieldId++);
      // Row by row, r stays 0: every field overwrites row 0 and is sent at once. Otherwise the
      // rows pile up and leave in one call after the loop, 30 executions against one.
      if (rowByRow)
        fields.execute(1);
      else
        ++r;
    }
    if (listed)
      listedFields.execute(r);
    else if (!rowByRow)
      fields.execute(SQLULEN(r));
    // The field rows have been sent, so the key rows may overwrite the same arrays from the start.
    r = 0;
    for (const auto& k : t->keys)
      for (size_t g = 0; g < k.segments.size(); ++g) {
        const auto& seg = k.segments[g];
        a.i32[0][r] = tableId, a.i32[1][r] = k.keyNum, a.i32[2][r] = int32_t(g);
        // The id comes from the fields written just above; a name missing there would give 0, the
        // value operator[] creates.
        a.i32[3][r] = ids[seg.fieldName], a.i32[4][r] = seg.type, a.i32[5][r] = seg.nullValue;
        // Bit 0x10 marks a segment that has another after it. A modifiable key of two segments
        // gets 0x12 and then 0x02.
        a.i16[0][r] = int16_t((k.modifiable ? 2 : 0) | (g + 1 < k.segments.size() ? 0x10 : 0));
        a.i16[1][r] = seg.isReal ? 0 : 1;
        std::strcpy(a.comment[r], wideToNarrow(seg.comment).c_str());
        if (rowByRow)
          keys.execute(1);
        else
          ++r;
      }
    if (listed)
      listedKeys.execute(r);
    else if (!rowByRow)
      keys.execute(SQLULEN(r));
    // Folds the table's rows into the surrounding transaction; they become permanent with the
    // commit.
    p.exec("RELEASE SAVEPOINT fmt_table");
    ++tableId;
  }
  // With autocommit off the rows would be lost without this, and its cost belongs to the import.
  plainCheck(SQLEndTran(SQL_HANDLE_DBC, p.dbc, SQL_COMMIT), SQL_HANDLE_DBC, p.dbc, "commit");
}

void importPlain(benchmark::State& state, bool pg, PlainMode mode, bool truncate) {
  if (skipped(state, pg)) return;
  const Setup& s = setup(pg, int(state.range(0)));
  for (auto _ : state) importPlainOnce(s, pg, mode, truncate);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// ---- Export -----------------------------------------------------------------

// With validation every written file is checked against the schema.
void exportDictport(benchmark::State& state, bool pg, bool validate) {
  if (skipped(state, pg)) return;
  const Setup& s = setup(pg, int(state.range(0)));
  for (auto _ : state) {
    ExportStats stats;
    // Reads the whole dictionary from the database again in each iteration, then overwrites the
    // files left in outDir.
    exportTables(FmtDbAccessor(s.connString).readTables(nullptr), s.outDir, true, validate, 4,
                 &stats);
    if (stats.written != int32_t(s.tables.size())) state.SkipWithError("tables lost");
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Binds every result column as text of up to 256 bytes and fetches all rows.
int64_t fetchAll(SQLHSTMT st) {
  SQLSMALLINT columns = 0;
  SQLNumResultCols(st, &columns);
  // Room for 16 columns, while the two queries that come here have seven each. Longer text is cut
  // to 255 bytes, and the fetch still counts as succeeded.
  static char values[16][256];
  static SQLLEN lengths[16];
  for (SQLSMALLINT c = 0; c < columns; ++c)
    SQLBindCol(st, SQLUSMALLINT(c + 1), SQL_C_CHAR, values[c], sizeof values[c], &lengths[c]);
  int64_t rows = 0;
  while (SQL_SUCCEEDED(SQLFetch(st))) ++rows;
  // Leaves the statement ready to execute with the next table's id.
  SQLCloseCursor(st);
  return rows;
}

// Lists the tables first, then reads the fields and keys of each and writes its stored document.
// The fetched rows do not go into the file; fetching them is the work to be compared.
void exportPlainOnce(const Setup& s, bool prepared) {
  PlainOdbc p(s.connString);
  SQLHSTMT names = p.statement();
  plainCheck(SQLExecDirect(names,
                           (SQLCHAR*)"SELECT T_NAME, T_OWNER, T_CACHESIZE, T_PKIDX, T_BLOBTYPE, "
                                     "T_BLOBLEN, T_COMMENT, T_FLAGS, T_ID FROM FMT_NAMES",
                           SQL_NTS),
             SQL_HANDLE_STMT, names, "names");
  char name[256];
  SQLINTEGER id;
  SQLLEN nameLength, idLength;
  SQLBindCol(names, 1, SQL_C_CHAR, name, sizeof name, &nameLength);
  // Name and id are the two values used later. The remaining columns are still selected, so that
  // the query is the converter's.
  SQLBindCol(names, 9, SQL_C_SLONG, &id, 0, &idLength);
  std::vector<std::pair<std::string, SQLINTEGER>> tables;
  while (SQL_SUCCEEDED(SQLFetch(names))) tables.push_back({name, id});
  // The list is complete, so its cursor goes before the queries per table begin.
  SQLFreeHandle(SQL_HANDLE_STMT, names);

  PlainStatement fields(p,
                        "SELECT T_NAME, T_TYPE, T_SIZE, T_OUTLEN, T_DECPOINT, T_HIDDEN, T_COMMENT "
                        "FROM FMT_FIELDS WHERE T_FMTID = ? ORDER BY T_OFFSET, T_ID",
                        prepared);
  PlainStatement keys(p,
                      "SELECT F.T_NAME, K.T_KEYNUM, K.T_FLAGS, K.T_TYPE, K.T_NULLVAL, K.T_ISREAL, "
                      "K.T_COMMENT FROM FMT_KEYS K, FMT_FIELDS F WHERE K.T_FMTID=F.T_FMTID AND "
                      "K.T_FMTFLDID=F.T_ID AND K.T_FMTID=? ORDER BY T_KEYNUM, T_SEGNUM",
                      prepared);
  SQLINTEGER param = 0;
  SQLLEN zero = 0;
  // Both statements read the same variable, so one assignment per table sets the id for the two of
  // them.
  bindInt(fields, 1, &param, &zero);
  bindInt(keys, 1, &param, &zero);
  for (const auto& [table, tableId] : tables) {
    param = tableId;
    fields.execute(1);
    fetchAll(fields);
    keys.execute(1);
    fetchAll(keys);
    // Throws when the database holds a table that setup() did not export.
    const std::string& bytes = s.fileBytes.at(table);
    int fd = ::open((s.outDir + "/" + table + ".xml").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // The document goes out in one call, and a partial write counts as a failure.
    if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != ssize_t(bytes.size()))
      throw std::runtime_error("write");
    ::close(fd);
  }
}

void exportPlain(benchmark::State& state, bool pg, bool prepared) {
  if (skipped(state, pg)) return;
  const Setup& s = setup(pg, int(state.range(0)));
  for (auto _ : state) exportPlainOnce(s, prepared);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// After the state come the backend (true for PostgreSQL) and the variant. The last flag means
// truncate for imports, validate for the converter's export and prepared for the plain one; the
// Replace functions are imports without truncation.
void BM_ImportDictportSqlite(benchmark::State& s) { importDictport(s, false, true); }
void BM_ImportPlainSqlite(benchmark::State& s) { importPlain(s, false, kDirect, true); }
void BM_ImportPlainPreparedSqlite(benchmark::State& s) { importPlain(s, false, kPrepared, true); }
void BM_ImportPlainRowsSqlite(benchmark::State& s) { importPlain(s, false, kRowByRow, true); }
void BM_ImportPlainListedSqlite(benchmark::State& s) { importPlain(s, false, kListed, true); }
void BM_ReplaceDictportSqlite(benchmark::State& s) { importDictport(s, false, false); }
void BM_ReplacePlainSqlite(benchmark::State& s) { importPlain(s, false, kDirect, false); }
void BM_ReplacePlainPreparedSqlite(benchmark::State& s) { importPlain(s, false, kPrepared, false); }
void BM_ReplacePlainRowsSqlite(benchmark::State& s) { importPlain(s, false, kRowByRow, false); }
void BM_ReplacePlainListedSqlite(benchmark::State& s) { importPlain(s, false, kListed, false); }
void BM_ExportDictportSqlite(benchmark::State& s) { exportDictport(s, false, false); }
void BM_ExportValidatingDictportSqlite(benchmark::State& s) { exportDictport(s, false, true); }
void BM_ExportPlainSqlite(benchmark::State& s) { exportPlain(s, false, false); }
void BM_ExportPlainPreparedSqlite(benchmark::State& s) { exportPlain(s, false, true); }
// The PostgreSQL set repeats the SQLite one without the listed inserts.
void BM_ImportDictportPostgres(benchmark::State& s) { importDictport(s, true, true); }
void BM_ImportPlainPostgres(benchmark::State& s) { importPlain(s, true, kDirect, true); }
void BM_ImportPlainPreparedPostgres(benchmark::State& s) { importPlain(s, true, kPrepared, true); }
void BM_ImportPlainRowsPostgres(benchmark::State& s) { importPlain(s, true, kRowByRow, true); }
void BM_ReplaceDictportPostgres(benchmark::State& s) { importDictport(s, true, false); }
void BM_ReplacePlainPostgres(benchmark::State& s) { importPlain(s, true, kDirect, false); }
void BM_ReplacePlainPreparedPostgres(benchmark::State& s) {
  importPlain(s, true, kPrepared, false);
}
void BM_ReplacePlainRowsPostgres(benchmark::State& s) { importPlain(s, true, kRowByRow, false); }
void BM_ExportDictportPostgres(benchmark::State& s) { exportDictport(s, true, false); }
void BM_ExportValidatingDictportPostgres(benchmark::State& s) { exportDictport(s, true, true); }
void BM_ExportPlainPostgres(benchmark::State& s) { exportPlain(s, true, false); }
void BM_ExportPlainPreparedPostgres(benchmark::State& s) { exportPlain(s, true, true); }

}  // namespace

// The arguments are the numbers of tables. Real time is needed because a database server works in
// a process of its own, whose time the CPU clock of this one misses. Three fixed iterations keep
// the long runs bounded.
#define KT_CONVERT_BENCH(fn) \
  BENCHMARK(fn)->Arg(200)->Arg(2000)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(3)

// Benchmarks of a backend share the database from setup(). An import leaves the full dictionary
// behind, so the replacing runs find their old rows and the exports find their tables.
KT_CONVERT_BENCH(BM_ImportDictportSqlite);
KT_CONVERT_BENCH(BM_ImportPlainSqlite);
KT_CONVERT_BENCH(BM_ImportPlainPreparedSqlite);
KT_CONVERT_BENCH(BM_ImportPlainRowsSqlite);
KT_CONVERT_BENCH(BM_ImportPlainListedSqlite);
KT_CONVERT_BENCH(BM_ReplaceDictportSqlite);
KT_CONVERT_BENCH(BM_ReplacePlainSqlite);
KT_CONVERT_BENCH(BM_ReplacePlainPreparedSqlite);
KT_CONVERT_BENCH(BM_ReplacePlainRowsSqlite);
KT_CONVERT_BENCH(BM_ReplacePlainListedSqlite);
KT_CONVERT_BENCH(BM_ExportDictportSqlite);
KT_CONVERT_BENCH(BM_ExportValidatingDictportSqlite);
KT_CONVERT_BENCH(BM_ExportPlainSqlite);
KT_CONVERT_BENCH(BM_ExportPlainPreparedSqlite);
KT_CONVERT_BENCH(BM_ImportDictportPostgres);
KT_CONVERT_BENCH(BM_ImportPlainPostgres);
KT_CONVERT_BENCH(BM_ImportPlainPreparedPostgres);
KT_CONVERT_BENCH(BM_ImportPlainRowsPostgres);
KT_CONVERT_BENCH(BM_ReplaceDictportPostgres);
KT_CONVERT_BENCH(BM_ReplacePlainPostgres);
KT_CONVERT_BENCH(BM_ReplacePlainPreparedPostgres);
KT_CONVERT_BENCH(BM_ReplacePlainRowsPostgres);
KT_CONVERT_BENCH(BM_ExportDictportPostgres);
KT_CONVERT_BENCH(BM_ExportValidatingDictportPostgres);
KT_CONVERT_BENCH(BM_ExportPlainPostgres);
KT_CONVERT_BENCH(BM_ExportPlainPreparedPostgres);
