// A table of N rows read by key: moveNext through a keyed cursor of the
// whole client stack (dbclient, rowcache, odbcgate, unixODBC; location 1,
// type 3, a window of kPage rows), against plain unixODBC code that runs
// the same page statements with the same bound keys and asks for the same
// rows: the first page of kPage rows, then pages of two thirds of it after
// the last key read, row by row into bound columns, until a page is empty.
#include <benchmark/benchmark.h>

#include <string>

#include "clientconnection.h"
#include "keyedtable.h"
#include "ktdclient.h"
#include "plainodbc.h"

namespace {

using keyedbench::pgConnString;
using keyedbench::sqliteConnString;
using keyedbench::tableFor;

constexpr int32_t kPage = 100;
// What a shift of a full window reads: all but the third kept.
constexpr int32_t kShift = kPage - (kPage - 2 * kPage / 3);

void keyedCursor(benchmark::State& state, const std::string& cs) {
  const std::string table = tableFor(cs, "keyed", state.range(0));
  CKtdEnvironment env("odbcgate", "odbcgate.dll");
  CKtdConnection con;
  if (!openClient(state, env, con, cs)) return;
  int64_t rows = 0;
  for (auto _ : state) {
    CKtdCommand cmd(con, table.c_str());
    CKtdRecordset rs(cmd, KTDLOCATION_CLIENT, KTDCURSOR_DYNAMIC, kPage);
    while (rs.moveNext()) {
      benchmark::DoNotOptimize(rs.getFld(0).AsKTDLONG());
      benchmark::DoNotOptimize(rs.getFld(1).AsKTDLPSTR());
      ++rows;
    }
  }
  if (rows != state.range(0) * int64_t(state.iterations())) state.SkipWithError("wrong row count");
  state.SetItemsProcessed(rows);
}

void plainPages(benchmark::State& state, const std::string& cs) {
  const std::string table = tableFor(cs, "keyed", state.range(0));
  // The row limit is the statement's own, as the recordset writes it for
  // SQLite and PostgreSQL.
  const std::string limit = " LIMIT ?";
  const std::string first = "SELECT /*+FIRST_ROWS */ t.* FROM " + table + " t ORDER BY t.k" + limit;
  const std::string next =
      "SELECT /*+FIRST_ROWS */ t.* FROM " + table + " t WHERE  (t.k > ?) ORDER BY t.k" + limit;
  PlainOdbc p(cs);
  int64_t rows = 0;
  for (auto _ : state) {
    SQLHSTMT s = p.statement();
    SQLINTEGER k = 0, lastKey = 0, wanted = kPage;
    char name[41];
    SQLLEN kInd = 0, nameInd = 0, keyInd = 4;
    for (bool firstPage = true;; firstPage = false) {
      SQLUSMALLINT param = 1;
      if (!firstPage)
        plainCheck(SQLBindParameter(s, param++, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0,
                                    &lastKey, 4, &keyInd),
                   SQL_HANDLE_STMT, s, "bind key");
      plainCheck(SQLBindParameter(s, param, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0,
                                  &wanted, 4, &keyInd),
                 SQL_HANDLE_STMT, s, "bind limit");
      const std::string& sql = firstPage ? first : next;
      plainCheck(SQLExecDirect(s, (SQLCHAR*)sql.c_str(), SQL_NTS), SQL_HANDLE_STMT, s, sql);
      plainCheck(SQLBindCol(s, 1, SQL_C_SLONG, &k, 4, &kInd), SQL_HANDLE_STMT, s, "bind k");
      plainCheck(SQLBindCol(s, 2, SQL_C_CHAR, name, sizeof name, &nameInd), SQL_HANDLE_STMT, s,
                 "bind name");
      int32_t got = 0;
      while (got < wanted && SQL_SUCCEEDED(SQLFetch(s))) {
        benchmark::DoNotOptimize(k);
        benchmark::DoNotOptimize(name);
        lastKey = k;
        ++got;
      }
      SQLCloseCursor(s);
      SQLFreeStmt(s, SQL_UNBIND);
      SQLFreeStmt(s, SQL_RESET_PARAMS);
      rows += got;
      if (got == 0) break;
      wanted = kShift;
    }
    SQLFreeHandle(SQL_HANDLE_STMT, s);
  }
  if (rows != state.range(0) * int64_t(state.iterations())) state.SkipWithError("wrong row count");
  state.SetItemsProcessed(rows);
}

void sizes(benchmark::internal::Benchmark* b) {
  b->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();
}

void BM_SQLite_KeyedCursor(benchmark::State& s) { keyedCursor(s, sqliteConnString()); }
void BM_SQLite_PlainPages(benchmark::State& s) { plainPages(s, sqliteConnString()); }
void BM_PostgreSQL_KeyedCursor(benchmark::State& s) {
  if (pgConnString().empty()) return s.SkipWithError("KT_TEST_PG not set");
  keyedCursor(s, pgConnString());
}
void BM_PostgreSQL_PlainPages(benchmark::State& s) {
  if (pgConnString().empty()) return s.SkipWithError("KT_TEST_PG not set");
  plainPages(s, pgConnString());
}

}  // namespace

BENCHMARK(BM_SQLite_KeyedCursor)->Apply(sizes);
BENCHMARK(BM_SQLite_PlainPages)->Apply(sizes);
BENCHMARK(BM_PostgreSQL_KeyedCursor)->Apply(sizes);
BENCHMARK(BM_PostgreSQL_PlainPages)->Apply(sizes);
BENCHMARK_MAIN();
