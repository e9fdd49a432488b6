// The whole client stack over the fetch table: a CKtdCommand with a block
// size of kBlock, a forward CKtdRecordset over it (dbclient -> rowcache ->
// odbcgate -> unixODBC), moveNext and the four typed getters on every row.
// The heap counter is what the heap grew by between the first and the last
// row; forward mode keeps no rows, so it stays flat as N grows.  The client
// cache (a static client cursor, pages of kBlock rows, no page limit) reads
// the same rows and keeps every one of them.
#include <string>

#include "clientconnection.h"
#include "fetchtable.h"
#include "ktdclient.h"

namespace {

using namespace fetchbench;

void fetchThroughRecordset(benchmark::State& state, const std::string& cs, bool pg,
                           bool clientCache = false) {
  const std::string sql = selectFrom(tableFor(cs, pg, state.range(0)));
  CKtdEnvironment env("odbcgate", "odbcgate.dll");
  CKtdConnection con;
  if (!openClient(state, env, con, cs)) return;
  int64_t rows = 0;
  for (auto _ : state) {
    CKtdCommand cmd(con, sql.c_str());
    cmd.setBlockSize(kBlock);
    CKtdRecordset rs(cmd, KTDLOCATION_CLIENT,
                     clientCache ? KTDCURSOR_STATIC : KTDCURSOR_FORWARD_ONLY,
                     clientCache ? kBlock : 10);
    bool first = true, amountIsText = false;
    size_t heapAtStart = 0;
    while (rs.moveNext()) {
      if (first) {
        heapAtStart = heapInUse();
        // SQLite's driver describes DECIMAL columns as text.
        amountIsText = rs.getFld(2).getType() == KTDLPSTR;
        first = false;
      }
      benchmark::DoNotOptimize(rs.getFld(0).AsKTDLONG());
      benchmark::DoNotOptimize(rs.getFld(1).AsKTDLPSTR());
      if (amountIsText)
        benchmark::DoNotOptimize(rs.getFld(2).AsKTDLPSTR());
      else
        benchmark::DoNotOptimize(rs.getFld(2).AsKTDDECIMAL());
      benchmark::DoNotOptimize(rs.getFld(3).AsKTDTIMESTAMP());
      ++rows;
    }
    state.counters["heap_growth"] = double(heapInUse()) - double(heapAtStart);
  }
  if (rows != state.range(0) * static_cast<int64_t>(state.iterations()))
    state.SkipWithError("wrong row count");
  state.SetItemsProcessed(rows);
}

void BM_SQLite_Recordset(benchmark::State& s) {
  fetchThroughRecordset(s, sqliteConnString(), false);
}

void BM_PostgreSQL_Recordset(benchmark::State& s) {
  if (pgConnString().empty()) return s.SkipWithError("KT_TEST_PG not set");
  fetchThroughRecordset(s, pgConnString(), true);
}

void BM_SQLite_ClientCache(benchmark::State& s) {
  fetchThroughRecordset(s, sqliteConnString(), false, true);
}

void BM_PostgreSQL_ClientCache(benchmark::State& s) {
  if (pgConnString().empty()) return s.SkipWithError("KT_TEST_PG not set");
  fetchThroughRecordset(s, pgConnString(), true, true);
}

}  // namespace

BENCHMARK(BM_SQLite_Recordset)->Apply(rowCounts);
BENCHMARK(BM_PostgreSQL_Recordset)->Apply(rowCounts);
BENCHMARK(BM_SQLite_ClientCache)->Apply(rowCounts);
BENCHMARK(BM_PostgreSQL_ClientCache)->Apply(rowCounts);
