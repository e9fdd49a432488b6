// The local operations of a client-cache recordset holding all N rows of a
// table (integer key, text): a filter applied and cleared, a sort by the
// text and back by the key, a filter cleared under a sort, a text search
// for the last row and 10^5 moves to bookmarks of random rows, all through
// the whole client stack (dbclient, rowcache, odbcgate, unixODBC), against
// plain unixODBC on an in-memory SQLite database of the same rows running
// the WHERE and ORDER BY that give the same rows, fetched into bound
// columns, and the same random rows looked up by key.
#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "clientconnection.h"
#include "keyedtable.h"
#include "ktdclient.h"
#include "plainodbc.h"

namespace {

using keyedbench::sqliteConnString;
using keyedbench::tableFor;

constexpr size_t kMoves = 100000;

// The same rows, in the same order, for both sides of a table size.
const std::vector<int32_t>& rowsFor(int64_t n) {
  static std::map<int64_t, std::vector<int32_t>> rows;
  std::vector<int32_t>& v = rows[n];
  if (v.empty()) {
    std::mt19937 random(34);
    std::uniform_int_distribution<int32_t> pick(1, int32_t(n));
    for (size_t i = 0; i < kMoves; ++i) v.push_back(pick(random));
  }
  return v;
}

std::string half(int64_t n) { return "k > " + std::to_string(n / 2); }
std::string lastName(int64_t n) { return "name = 'account " + std::to_string(n) + "'"; }

enum class Op { filter, sort, clearUnderSort, findText, bookmarks };

// The whole table in a client cache, every row read once.
struct Cache {
  CKtdEnvironment env{"odbcgate", "odbcgate.dll"};
  CKtdConnection con;
  std::unique_ptr<CKtdCommand> cmd;
  std::unique_ptr<CKtdRecordset> rs;
  bool open(benchmark::State& state) {
    const std::string table = tableFor(sqliteConnString(), "local", state.range(0));
    if (!openClient(state, env, con, sqliteConnString())) return false;
    const std::string sql = "select k, name from " + table + " order by k";
    cmd = std::make_unique<CKtdCommand>(con, sql.c_str());
    rs = std::make_unique<CKtdRecordset>(*cmd, KTDLOCATION_CLIENT, KTDCURSOR_STATIC);
    if (!rs->moveLast()) return state.SkipWithError("empty table"), false;
    return true;
  }
};

void stackOps(benchmark::State& state, Op op) {
  const int64_t n = state.range(0);
  Cache c;
  if (!c.open(state)) return;
  CKtdRecordset& rs = *c.rs;
  const std::string filter = half(n), find = lastName(n);
  std::vector<void*> marks;
  if (op == Op::clearUnderSort) rs.setSort("name DESC");
  if (op == Op::bookmarks) {
    for (bool more = rs.moveFirst(); more; more = rs.moveNext()) marks.push_back(rs.getBookmark());
    if (int64_t(marks.size()) != n) return state.SkipWithError("not every row cached");
  }
  int64_t items = 0;
  for (auto _ : state) {
    switch (op) {
      case Op::filter:
      case Op::clearUnderSort:
        rs.setFilter(filter.c_str());
        rs.setFilter("");
        break;
      case Op::sort:
        rs.setSort("name DESC");
        rs.setSort("k");
        break;
      case Op::findText:
        if (!rs.Find(find.c_str()) || rs.getFld(0).AsKTDLONG() != n)
          return state.SkipWithError("last row not found");
        break;
      case Op::bookmarks:
        for (int32_t row : rowsFor(n)) {
          if (!rs.moveToBookmark(marks[size_t(row - 1)]) || rs.getFld(0).AsKTDLONG() != row)
            return state.SkipWithError("bookmark missed its row");
          benchmark::DoNotOptimize(rs.getFld(1).AsKTDLPSTR());
        }
        break;
    }
    ++items;
  }
  for (void* mark : marks) rs.ReleaseBookmark(mark);
  state.SetItemsProcessed(items);
}

// The same rows in an in-memory SQLite database of the plain code.
struct Memory {
  PlainOdbc p{"Driver=SQLite3;Database=:memory:"};
  explicit Memory(int64_t n) {
    p.exec("CREATE TABLE t (k INTEGER PRIMARY KEY, name VARCHAR(40))");
    p.exec("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < " +
           std::to_string(n) + ") INSERT INTO t SELECT x, 'account ' || x FROM c");
  }
  // Runs the text and fetches every row; answers the rows read.
  int64_t readAll(const std::string& sql) {
    SQLHSTMT s = p.statement();
    SQLINTEGER k = 0;
    char name[41];
    SQLLEN kInd = 0, nameInd = 0;
    plainCheck(SQLExecDirect(s, (SQLCHAR*)sql.c_str(), SQL_NTS), SQL_HANDLE_STMT, s, sql);
    SQLBindCol(s, 1, SQL_C_SLONG, &k, 4, &kInd);
    SQLBindCol(s, 2, SQL_C_CHAR, name, sizeof name, &nameInd);
    int64_t rows = 0;
    while (SQL_SUCCEEDED(SQLFetch(s))) ++rows;
    benchmark::DoNotOptimize(name);
    SQLFreeHandle(SQL_HANDLE_STMT, s);
    return rows;
  }
  void lookUp(benchmark::State& state, const std::vector<int32_t>& rows) {
    const std::string sql = "SELECT k, name FROM t WHERE k = ?";
    SQLHSTMT s = p.statement();
    SQLINTEGER key = 0, k = 0;
    char name[41];
    SQLLEN keyInd = 4, kInd = 0, nameInd = 0;
    plainCheck(SQLPrepare(s, (SQLCHAR*)sql.c_str(), SQL_NTS), SQL_HANDLE_STMT, s, sql);
    SQLBindParameter(s, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &key, 4, &keyInd);
    SQLBindCol(s, 1, SQL_C_SLONG, &k, 4, &kInd);
    SQLBindCol(s, 2, SQL_C_CHAR, name, sizeof name, &nameInd);
    for (int32_t row : rows) {
      key = row;
      plainCheck(SQLExecute(s), SQL_HANDLE_STMT, s, sql);
      if (!SQL_SUCCEEDED(SQLFetch(s)) || k != row) state.SkipWithError("row not found");
      benchmark::DoNotOptimize(name);
      SQLCloseCursor(s);
    }
    SQLFreeHandle(SQL_HANDLE_STMT, s);
  }
};

void plainOps(benchmark::State& state, Op op) {
  const int64_t n = state.range(0);
  Memory m(n);
  const std::string where = " WHERE " + half(n), find = lastName(n);
  int64_t items = 0;
  for (auto _ : state) {
    switch (op) {
      case Op::filter:
        m.readAll("SELECT k, name FROM t" + where);
        m.readAll("SELECT k, name FROM t");
        break;
      case Op::sort:
        m.readAll("SELECT k, name FROM t ORDER BY name DESC");
        m.readAll("SELECT k, name FROM t ORDER BY k");
        break;
      case Op::clearUnderSort:
        m.readAll("SELECT k, name FROM t" + where + " ORDER BY name DESC");
        m.readAll("SELECT k, name FROM t ORDER BY name DESC");
        break;
      case Op::findText:
        if (m.readAll("SELECT k, name FROM t WHERE " + find + " LIMIT 1") != 1)
          return state.SkipWithError("last row not found");
        break;
      case Op::bookmarks:
        m.lookUp(state, rowsFor(n));
        break;
    }
    ++items;
  }
  state.SetItemsProcessed(items);
}

void sizes(benchmark::internal::Benchmark* b) {
  b->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();
}

void BM_Cache_Filter(benchmark::State& s) { stackOps(s, Op::filter); }
void BM_Cache_Sort(benchmark::State& s) { stackOps(s, Op::sort); }
void BM_Cache_ClearUnderSort(benchmark::State& s) { stackOps(s, Op::clearUnderSort); }
void BM_Cache_FindText(benchmark::State& s) { stackOps(s, Op::findText); }
void BM_Cache_Bookmarks(benchmark::State& s) { stackOps(s, Op::bookmarks); }
void BM_Memory_Where(benchmark::State& s) { plainOps(s, Op::filter); }
void BM_Memory_OrderBy(benchmark::State& s) { plainOps(s, Op::sort); }
void BM_Memory_WhereOrderBy(benchmark::State& s) { plainOps(s, Op::clearUnderSort); }
void BM_Memory_FindWhere(benchmark::State& s) { plainOps(s, Op::findText); }
void BM_Memory_KeyLookups(benchmark::State& s) { plainOps(s, Op::bookmarks); }

}  // namespace

BENCHMARK(BM_Cache_Filter)->Apply(sizes);
BENCHMARK(BM_Memory_Where)->Apply(sizes);
BENCHMARK(BM_Cache_Sort)->Apply(sizes);
BENCHMARK(BM_Memory_OrderBy)->Apply(sizes);
BENCHMARK(BM_Cache_ClearUnderSort)->Apply(sizes);
BENCHMARK(BM_Memory_WhereOrderBy)->Apply(sizes);
BENCHMARK(BM_Cache_FindText)->Apply(sizes);
BENCHMARK(BM_Memory_FindWhere)->Apply(sizes);
BENCHMARK(BM_Cache_Bookmarks)->Apply(sizes);
BENCHMARK(BM_Memory_KeyLookups)->Apply(sizes);
BENCHMARK_MAIN();
