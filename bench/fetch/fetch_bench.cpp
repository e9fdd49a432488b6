// N rows of four typed columns read with block fetch, once through the
// module's IKTCmd table and once by a plain SQLBindCol + SQLFetchScroll loop
// with the same block size, on the same table in the same run.  SQLite uses
// a temporary file; PostgreSQL runs when KT_TEST_PG names a server
// (scripts/pg-server build/bench/fetch_bench).
#include <benchmark/benchmark.h>
#include <sql.h>
#include <sqlext.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <stdexcept>
#include <string>

#include "conversions.h"
#include "money/fdecimal_t.h"
#include "plainodbc.h"
#include "slots.h"

namespace {

constexpr int32_t kBlock = 100;
constexpr uint32_t kColumn = KTDBIND_COLUMN;

std::string sqliteConnString() {
  static std::string cs = [] {
    char dir[] = "/tmp/ktfetchXXXXXX";
    if (!mkdtemp(dir)) throw std::runtime_error("mkdtemp");
    return std::string("Driver=SQLite3;Database=") + dir + "/fetch.db";
  }();
  return cs;
}

// The table of n rows, made once per database and size.
std::string tableFor(const std::string& cs, bool pg, int64_t n) {
  static std::map<std::string, bool> made;
  std::string name = "fetch_" + std::to_string(n);
  if (made[cs + name]) return name;
  PlainOdbc p(cs);
  p.exec("DROP TABLE IF EXISTS " + name);
  p.exec("CREATE TABLE " + name +
         " (id INTEGER, name VARCHAR(40), amount DECIMAL(19,4), stamp TIMESTAMP)");
  std::string count = std::to_string(n);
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

void errorSink(tagKTDErrorSink*, const tagKTDErrorInfo* e) {
  std::fprintf(stderr, "odbcgate: %s\n", e->message);
}
const tagIKTDErrorSink kSinkMethods = {errorSink};
tagKTDErrorSink sink = {&kSinkMethods};

void fetchThroughModule(benchmark::State& state, const std::string& cs, bool pg) {
  const std::string table = tableFor(cs, pg, state.range(0));
  const std::string sql = "SELECT id, name, amount, stamp FROM " + table;
  KTDHEN__* env = nullptr;
  tagKTDPROPERTY envProp{KTDPROP_ODBC_VERSION, KTDMODE_DEFAULT, 0, {}, KTDLONG, nullptr};
  odbcEnvTable.KTDEnv_Create(&env, 1, &envProp, &sink);
  KTDHCN__* con = nullptr;
  tagKTDPROPERTY conProp{KTDPROP_CONNECT_STRING, 0, 0, {}, KTDLPSTR, const_cast<char*>(cs.c_str())};
  if (odbcConTable.KTDCon_Create(env, &con, 1, &conProp) != KTD_RC_SUCCESS) {
    state.SkipWithError("connect");
    return;
  }
  int32_t id = 0, block = kBlock, direct = KTDEXEC_DIRECT;
  char name[41];
  FDecimal_t amount;
  ClientTimestamp stamp;
  int32_t ind[4];
  tagKTDBINDING cols[] = {
      {1, KTDPARAM_OUTPUT, {}, KTDLONG | kColumn, &id, &ind[0], 0, 4, nullptr, 0},
      {2, KTDPARAM_OUTPUT, {}, KTDLPSTR | kColumn, name, &ind[1], 0, 41, nullptr, 0},
      {3, KTDPARAM_OUTPUT, {}, KTDDECIMAL | kColumn, &amount, &ind[2], 0, 8, nullptr, 0},
      {4, KTDPARAM_OUTPUT, {}, KTDTIMESTAMP | kColumn, &stamp, &ind[3], 0, 8, nullptr, 0},
  };
  int64_t rows = 0;
  for (auto _ : state) {
    KTDHCM__* cmd = nullptr;
    tagKTDPROPERTY create{KTDPROP_BLOCK_SIZE, 0, 0, {}, KTDLONG, &block};
    odbcCmdTable.KTDCmd_Create(con, &cmd, 1, &create);
    int32_t set = -1;
    odbcCmdTable.KTDCmd_Bind(cmd, 4, cols, &set);
    tagKTDPROPERTY exec[] = {{KTDPROP_SQL_TEXT, 0, 0, {}, KTDLPSTR, const_cast<char*>(sql.c_str())},
                             {KTDPROP_EXEC_MODE, 0, 0, {}, KTDLONG, &direct}};
    odbcCmdTable.KTDCmd_Execute(cmd, 2, exec, -1);
    int32_t fetched = 0;
    while (odbcCmdTable.KTDCmd_Fetch(cmd, set, KTDFETCH_NEXT, 0, &fetched) == KTD_RC_SUCCESS) {
      benchmark::DoNotOptimize(id);
      ++rows;
    }
    odbcCmdTable.KTDCmd_Free(cmd);
  }
  if (rows != state.range(0) * static_cast<int64_t>(state.iterations()))
    state.SkipWithError("wrong row count");
  state.SetItemsProcessed(rows);
  odbcEnvTable.KTDEnv_Free(env);
}

void fetchPlain(benchmark::State& state, const std::string& cs, bool pg) {
  const std::string table = tableFor(cs, pg, state.range(0));
  const std::string sql = "SELECT id, name, amount, stamp FROM " + table;
  PlainOdbc p(cs);
  static SQLINTEGER id[kBlock];
  static char name[kBlock][41];
  static char amount[kBlock][22];
  static SQL_TIMESTAMP_STRUCT stamp[kBlock];
  static SQLLEN ind[4][kBlock];
  SQLULEN got = 0;
  int64_t rows = 0;
  for (auto _ : state) {
    SQLHSTMT st;
    SQLAllocHandle(SQL_HANDLE_STMT, p.dbc, &st);
    SQLSetStmtAttr(st, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(kBlock), 0);
    SQLSetStmtAttr(st, SQL_ATTR_ROWS_FETCHED_PTR, &got, 0);
    SQLExecDirect(st, (SQLCHAR*)sql.c_str(), SQL_NTS);
    SQLBindCol(st, 1, SQL_C_SLONG, id, 4, ind[0]);
    SQLBindCol(st, 2, SQL_C_CHAR, name, 41, ind[1]);
    SQLBindCol(st, 3, SQL_C_CHAR, amount, 22, ind[2]);
    SQLBindCol(st, 4, SQL_C_TYPE_TIMESTAMP, stamp, sizeof stamp[0], ind[3]);
    while (SQL_SUCCEEDED(SQLFetchScroll(st, SQL_FETCH_NEXT, 0)))
      for (SQLULEN i = 0; i < got; ++i) {
        benchmark::DoNotOptimize(id[i]);
        ++rows;
      }
    SQLFreeHandle(SQL_HANDLE_STMT, st);
  }
  if (rows != state.range(0) * static_cast<int64_t>(state.iterations()))
    state.SkipWithError("wrong row count");
  state.SetItemsProcessed(rows);
}

void BM_SQLite_Module(benchmark::State& s) { fetchThroughModule(s, sqliteConnString(), false); }
void BM_SQLite_Plain(benchmark::State& s) { fetchPlain(s, sqliteConnString(), false); }

std::string pgConnString() {
  const char* v = std::getenv("KT_TEST_PG");
  return v ? v : "";
}
void BM_PostgreSQL_Module(benchmark::State& s) {
  if (pgConnString().empty()) return s.SkipWithError("KT_TEST_PG not set");
  fetchThroughModule(s, pgConnString(), true);
}
void BM_PostgreSQL_Plain(benchmark::State& s) {
  if (pgConnString().empty()) return s.SkipWithError("KT_TEST_PG not set");
  fetchPlain(s, pgConnString(), true);
}

}  // namespace

BENCHMARK(BM_SQLite_Plain)
    ->RangeMultiplier(10)
    ->Range(10000, 1000000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SQLite_Module)
    ->RangeMultiplier(10)
    ->Range(10000, 1000000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PostgreSQL_Plain)
    ->RangeMultiplier(10)
    ->Range(10000, 1000000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PostgreSQL_Module)
    ->RangeMultiplier(10)
    ->Range(10000, 1000000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
