// Searches by key in a table of N rows: the same 10^4 random keys looked
// up with PKFind and with KeyFind (equality) through a keyed cursor of the
// whole client stack (dbclient, rowcache, odbcgate, unixODBC), against
// plain unixODBC code that prepares the same SELECT once and executes it
// for each key with the key and the row limit bound, reading the row into
// bound columns.  Both read both fields of the row found.
#include <benchmark/benchmark.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "clientconnection.h"
#include "keyedtable.h"
#include "ktdclient.h"
#include "plainodbc.h"

namespace {

using keyedbench::pgConnString;
using keyedbench::sqliteConnString;
using keyedbench::tableFor;

constexpr int32_t kPage = 100;
constexpr size_t kSearches = 10000;

// The same keys, in the same order, for every reader of a table size.
const std::vector<int32_t>& keysFor(int64_t n) {
  static std::map<int64_t, std::vector<int32_t>> keys;
  std::vector<int32_t>& v = keys[n];
  if (v.empty()) {
    std::mt19937 random(31);
    std::uniform_int_distribution<int32_t> pick(1, int32_t(n));
    for (size_t i = 0; i < kSearches; ++i) v.push_back(pick(random));
  }
  return v;
}

enum class Search { primaryKey, navigationKey };

void stackSearches(benchmark::State& state, const std::string& cs, Search search) {
  const std::string table = tableFor(cs, "search", state.range(0));
  const std::vector<int32_t>& keys = keysFor(state.range(0));
  CKtdEnvironment env("odbcgate", "odbcgate.dll");
  CKtdConnection con;
  if (!openClient(state, env, con, cs)) return;
  CKtdCommand cmd(con, table.c_str());
  CKtdRecordset rs(cmd, KTDLOCATION_CLIENT, KTDCURSOR_DYNAMIC, kPage);
  if (!rs.moveFirst()) return state.SkipWithError("empty table");
  int64_t found = 0;
  for (auto _ : state) {
    for (int32_t key : keys) {
      const bool hit =
          search == Search::primaryKey ? rs.PKFind(&key, true) : rs.KeyFind(&key, KTDFIND_EQUAL);
      if (!hit || rs.getFld(0).AsKTDLONG() != key) return state.SkipWithError("key not found");
      benchmark::DoNotOptimize(rs.getFld(1).AsKTDLPSTR());
      ++found;
    }
  }
  state.SetItemsProcessed(found);
}

void plainSearches(benchmark::State& state, const std::string& cs) {
  const std::string table = tableFor(cs, "search", state.range(0));
  const std::vector<int32_t>& keys = keysFor(state.range(0));
  // The text the recordset sends, its row limit bound after the key.
  const std::string sql =
      "SELECT /*+FIRST_ROWS */ t.* FROM " + table + " t WHERE  ( t.k = ? ) ORDER BY t.k LIMIT ?";
  PlainOdbc p(cs);
  SQLHSTMT s = p.statement();
  SQLINTEGER key = 0, limit = 1, k = 0;
  char name[41];
  SQLLEN keyInd = 4, kInd = 0, nameInd = 0;
  plainCheck(SQLPrepare(s, (SQLCHAR*)sql.c_str(), SQL_NTS), SQL_HANDLE_STMT, s, sql);
  plainCheck(
      SQLBindParameter(s, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &key, 4, &keyInd),
      SQL_HANDLE_STMT, s, "bind key");
  plainCheck(
      SQLBindParameter(s, 2, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &limit, 4, &keyInd),
      SQL_HANDLE_STMT, s, "bind limit");
  plainCheck(SQLBindCol(s, 1, SQL_C_SLONG, &k, 4, &kInd), SQL_HANDLE_STMT, s, "bind k");
  plainCheck(SQLBindCol(s, 2, SQL_C_CHAR, name, sizeof name, &nameInd), SQL_HANDLE_STMT, s,
             "bind name");
  int64_t found = 0;
  for (auto _ : state) {
    for (int32_t wanted : keys) {
      key = wanted;
      plainCheck(SQLExecute(s), SQL_HANDLE_STMT, s, sql);
      if (!SQL_SUCCEEDED(SQLFetch(s)) || k != wanted) {
        SQLFreeHandle(SQL_HANDLE_STMT, s);
        return state.SkipWithError("key not found");
      }
      benchmark::DoNotOptimize(name);
      SQLCloseCursor(s);
      ++found;
    }
  }
  SQLFreeHandle(SQL_HANDLE_STMT, s);
  state.SetItemsProcessed(found);
}

void sizes(benchmark::internal::Benchmark* b) {
  b->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();
}

bool pgMissing(benchmark::State& s) {
  if (!pgConnString().empty()) return false;
  s.SkipWithError("KT_TEST_PG not set");
  return true;
}

void BM_SQLite_PKFind(benchmark::State& s) {
  stackSearches(s, sqliteConnString(), Search::primaryKey);
}
void BM_SQLite_KeyFind(benchmark::State& s) {
  stackSearches(s, sqliteConnString(), Search::navigationKey);
}
void BM_SQLite_PlainSelect(benchmark::State& s) { plainSearches(s, sqliteConnString()); }
void BM_PostgreSQL_PKFind(benchmark::State& s) {
  if (!pgMissing(s)) stackSearches(s, pgConnString(), Search::primaryKey);
}
void BM_PostgreSQL_KeyFind(benchmark::State& s) {
  if (!pgMissing(s)) stackSearches(s, pgConnString(), Search::navigationKey);
}
void BM_PostgreSQL_PlainSelect(benchmark::State& s) {
  if (!pgMissing(s)) plainSearches(s, pgConnString());
}

}  // namespace

BENCHMARK(BM_SQLite_PKFind)->Apply(sizes);
BENCHMARK(BM_SQLite_KeyFind)->Apply(sizes);
BENCHMARK(BM_SQLite_PlainSelect)->Apply(sizes);
BENCHMARK(BM_PostgreSQL_PKFind)->Apply(sizes);
BENCHMARK(BM_PostgreSQL_KeyFind)->Apply(sizes);
BENCHMARK(BM_PostgreSQL_PlainSelect)->Apply(sizes);
BENCHMARK_MAIN();
