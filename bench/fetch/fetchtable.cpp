/*
 * Creates and fills the tables the fetch benchmarks read, and times the plain ODBC loop over them.
 * A reader passes its connection string and row count to tableFor, which returns a table name, and
 * selectFrom turns that name into the statement to run. The record of finished tables is shared by
 * all callers in the process, so only the first one for a size pays for the filling, outside its
 * timed loop.
 */
#include "fetchtable.h"

#include <malloc.h>
#include <stdlib.h>

#include <map>
#include <stdexcept>

#include "benchdb.h"
#include "plainodbc.h"

namespace fetchbench {

std::string sqliteConnString() { return benchSqliteConnString("fetch"); }

std::string pgConnString() { return benchPgConnString(); }

std::string tableFor(const std::string& cs, bool pg, int64_t n) {
  static std::map<std::string, bool> made;
  std::string name = "fetch_" + std::to_string(n);
  // Looking up a new key inserts false. The mark turns true only after the insert, so an exception
  // on the way leaves the table to be dropped and made again.
  if (made[cs + name]) return name;
  PlainOdbc p(cs);
  p.exec("DROP TABLE IF EXISTS " + name);
  p.exec("CREATE TABLE " + name +
         " (id INTEGER, name VARCHAR(40), amount DECIMAL(19,4), stamp TIMESTAMP)");
  std::string count = std::to_string(n);
  // Both branches number the rows 1 to n, and row 3 gets amount 3.75. PostgreSQL stamps advance
  // one second per row, while SQLite's are all equal.
  if (pg)
    p.exec("INSERT INTO " + name +
           " SELECT x, 'account ' || x, x * 1.25, TIMESTAMP '2024-01-01 10:00:00' + x * INTERVAL "
           "'1 second' FROM generate_series(1, " +
           count + ") AS x");
  else
    p.exec("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < " + count +
           ") INSERT INTO " + name +
           " SELECT x, 'account ' || x, x * 1.25, '2024-01-01 10:00:00' FROM c");
  made[cs + name] = true;
  return name;
}

std::string selectFrom(const std::string& table) {
  return "SELECT id, name, amount, stamp FROM " + table;
}

void fetchPlain(benchmark::State& state, const std::string& cs, bool pg) {
  const std::string sql = selectFrom(tableFor(cs, pg, state.range(0)));
  PlainOdbc p(cs);
  static SQLINTEGER id[kBlock];
  static char name[kBlock][41];
  static char amount[kBlock][22];
  static SQL_TIMESTAMP_STRUCT stamp[kBlock];
  static SQLLEN ind[4][kBlock];
  SQLULEN got = 0;
  int64_t rows = 0;
  for (auto _ : state) {
    SQLHSTMT st = p.statement();
    // ODBC takes this integer attribute by value in the pointer argument, not through an address.
    SQLSetStmtAttr(st, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(kBlock), 0);
    SQLSetStmtAttr(st, SQL_ATTR_ROWS_FETCHED_PTR, &got, 0);
    SQLExecDirect(st, (SQLCHAR*)sql.c_str(), SQL_NTS);
    SQLBindCol(st, 1, SQL_C_SLONG, id, 4, ind[0]);
    SQLBindCol(st, 2, SQL_C_CHAR, name, 41, ind[1]);
    // DECIMAL(19,4) as text needs at most 19 digits, a sign, a point and the terminator: 22 bytes.
    SQLBindCol(st, 3, SQL_C_CHAR, amount, 22, ind[2]);
    SQLBindCol(st, 4, SQL_C_TYPE_TIMESTAMP, stamp, sizeof stamp[0], ind[3]);
    const size_t heapAtStart = heapInUse();
    while (SQL_SUCCEEDED(SQLFetchScroll(st, SQL_FETCH_NEXT, 0)))
      for (SQLULEN i = 0; i < got; ++i) {
        benchmark::DoNotOptimize(id[i]);
        ++rows;
      }
    // The conversion to double comes before the subtraction, so a heap that shrank gives a
    // negative number instead of wrapping round.
    state.counters["heap_growth"] = double(heapInUse()) - double(heapAtStart);
    SQLFreeHandle(SQL_HANDLE_STMT, st);
  }
  if (rows != state.range(0) * static_cast<int64_t>(state.iterations()))
    state.SkipWithError("wrong row count");
  state.SetItemsProcessed(rows);
}

void rowCounts(benchmark::internal::Benchmark* b) {
  // Range uses the multiplier in force when it is called, so that is set first; the sizes are
  // 10,000, 100,000 and 1,000,000.
  b->RangeMultiplier(10)->Range(10000, 1000000)->Unit(benchmark::kMillisecond);
}

size_t heapInUse() { return mallinfo2().uordblks; }

}  // namespace fetchbench
