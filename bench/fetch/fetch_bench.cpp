// N rows of four typed columns read with block fetch, through the module's
// IKTCmd table here and through the whole client stack in
// recordset_bench.cpp, against a plain SQLBindCol + SQLFetchScroll loop with
// the same block size, on the same table in the same run.  SQLite uses a
// temporary file; PostgreSQL runs when KT_TEST_PG names a server
// (scripts/pg-server build/bench/fetch_bench).
#include <cstdio>
#include <string>

#include "conversions.h"
#include "fetchtable.h"
#include "money/fdecimal_t.h"
#include "slots.h"

namespace {

using namespace fetchbench;
// KTDBIND_COLUMN shortened; the binding table combines it with the data type in one flag word.
constexpr uint32_t kColumn = KTDBIND_COLUMN;

void errorSink(tagKTDErrorSink*, const tagKTDErrorInfo* e) {
  std::fprintf(stderr, "odbcgate: %s\n", e->message);
}
const tagIKTDErrorSink kSinkMethods = {errorSink};
tagKTDErrorSink sink = {&kSinkMethods};

// The environment and the connection are opened once, outside the timed loop. Each iteration
// creates, binds, executes, drains and frees its own command, so the cost per statement is
// measured and the connect is not.
void fetchThroughModule(benchmark::State& state, const std::string& cs, bool pg) {
  const std::string sql = selectFrom(tableFor(cs, pg, state.range(0)));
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
  // Forty characters of VARCHAR(40) plus the terminator; the binding below repeats 41, so the two
  // change together.
  char name[41];
  FDecimal_t amount;
  ClientTimestamp stamp;
  int32_t ind[4];
  // The ordinals follow the select list of selectFrom. The targets are single variables, not
  // arrays, so each row overwrites the one before it, unlike the column arrays of fetchPlain.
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
    // KTDCmd_Bind gets the address of set, and KTDCmd_Fetch passes the value on to say which
    // bindings to fill.
    int32_t set = -1;
    odbcCmdTable.KTDCmd_Bind(cmd, 4, cols, &set);
    tagKTDPROPERTY exec[] = {{KTDPROP_SQL_TEXT, 0, 0, {}, KTDLPSTR, const_cast<char*>(sql.c_str())},
                             {KTDPROP_EXEC_MODE, 0, 0, {}, KTDLONG, &direct}};
    odbcCmdTable.KTDCmd_Execute(cmd, 2, exec, -1);
    int32_t fetched = 0;
    // One successful call counts as one row although the block size is 100, so 10,000 rows take
    // 10,000 such calls. Every other return code ends the loop, an error as well as the end of the
    // data.
    while (odbcCmdTable.KTDCmd_Fetch(cmd, set, KTDFETCH_NEXT, 0, &fetched) == KTD_RC_SUCCESS) {
      benchmark::DoNotOptimize(id);
      ++rows;
    }
    odbcCmdTable.KTDCmd_Free(cmd);
  }
  // rows adds up over all iterations: 3 iterations of 10,000 rows must give 30,000. A loop cut
  // short by an error shows up here.
  if (rows != state.range(0) * static_cast<int64_t>(state.iterations()))
    state.SkipWithError("wrong row count");
  state.SetItemsProcessed(rows);
  odbcEnvTable.KTDEnv_Free(env);
}

void BM_SQLite_Module(benchmark::State& s) { fetchThroughModule(s, sqliteConnString(), false); }
void BM_SQLite_Plain(benchmark::State& s) { fetchPlain(s, sqliteConnString(), false); }

void BM_PostgreSQL_Module(benchmark::State& s) {
  // Without a server the benchmark is reported as skipped before tableFor tries to connect.
  if (pgConnString().empty()) return s.SkipWithError("KT_TEST_PG not set");
  fetchThroughModule(s, pgConnString(), true);
}
void BM_PostgreSQL_Plain(benchmark::State& s) {
  if (pgConnString().empty()) return s.SkipWithError("KT_TEST_PG not set");
  fetchPlain(s, pgConnString(), true);
}

}  // namespace

BENCHMARK(BM_SQLite_Plain)->Apply(rowCounts);
BENCHMARK(BM_SQLite_Module)->Apply(rowCounts);
BENCHMARK(BM_PostgreSQL_Plain)->Apply(rowCounts);
BENCHMARK(BM_PostgreSQL_Module)->Apply(rowCounts);
BENCHMARK_MAIN();
