// fltTestValue over 10^6 prepared column values per family (doubles,
// money, texts searched for a part) against a hand-written comparison of
// the same values; and a bound filter condition selecting 1% of N rows
// through the client stack (CKtdCommand, CKtdRecordset: execute and fetch)
// against plain unixODBC running the same statement with the same
// bindings, on SQLite (a temporary file) and on the PostgreSQL of
// KT_TEST_PG (scripts/pg-server build/bench/filter_bench).
#include <benchmark/benchmark.h>
#include <sql.h>
#include <sqlext.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "benchdb.h"
#include "clientconnection.h"
#include "core/cpcase.h"
#include "core/fieldtype.h"
#include "ktdclient.h"
#include "plainodbc.h"
#include "sqlbindcmd.h"
#include "ui/data/filter/sqlcondition.h"

namespace {

constexpr int kValues = 1000000;
constexpr int kTextSize = 24;

// One column of a panel and the condition on it.
struct Column {
  PanelField field{};
  Panel panel{};
  FilterCond cond{};
  // The condition points to the panel and the panel to the field, all inside this object, so a
  // copy would still point into the original. The value is kept by address too and must outlive
  // the column. The target starts null: the loops set it before each test.
  Column(int type, int dec, int op, const void* value, int32_t length) {
    field.valueType = static_cast<uint8_t>(type);
    field.length = dec;
    panel.fields = &field;
    panel.fieldCount = 1;
    cond = {&panel, 0, nullptr, value, length, type, op};
  }
};

// The fixed seed gives both double benchmarks the same values on each run. The range is 0.04 wide
// and the tested window 0.01 wide, so about a quarter of the values pass and neither outcome is
// rare.
const std::vector<double>& doubles() {
  static const std::vector<double> v = [] {
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> d(9.98, 10.02);
    std::vector<double> all(kValues);
    for (double& x : all) x = d(rng);
    return all;
  }();
  return v;
}

// The bounds are those of the doubles times 10000. The window of 50 to either side of 100000 takes
// 100 of the 401 possible amounts, again about a quarter.
const std::vector<int64_t>& amounts() {
  static const std::vector<int64_t> v = [] {
    std::mt19937 rng(8);
    std::uniform_int_distribution<int64_t> d(99800, 100200);
    std::vector<int64_t> all(kValues);
    for (int64_t& x : all) x = d(rng);
    return all;
  }();
  return v;
}

// Texts of 20 letters, Latin and CP866 Cyrillic, a few holding the part.
const std::vector<char>& texts() {
  static const std::vector<char> v = [] {
    std::mt19937 rng(9);
    const char letters[] = "abcdefgXYZ\xA0\xA1\xA2\x80\x81\x82";  // а б в А Б В
    // Both ends of the distribution are included, so 2 comes off the size: one for the closing
    // zero, one for counting from 0. With 16 letters the array has 17 bytes and the last index is
    // 15.
    std::uniform_int_distribution<int> d(0, sizeof letters - 2);
    // Each text has a slot of 24 bytes, of which 20 are overwritten. The zeros left in the last 4
    // end the string for readers that get no length.
    std::vector<char> all(static_cast<std::size_t>(kValues) * kTextSize, '\0');
    for (int i = 0; i < kValues; ++i)
      for (int k = 0; k < 20; ++k)
        all[static_cast<std::size_t>(i) * kTextSize + k] = letters[d(rng)];
    return all;
  }();
  return v;
}

void BM_Filter_Double(benchmark::State& state) {
  const double value = 10.0;
  Column c(FT_DOUBLE, 2, 0, &value, 2);
  const std::vector<double>& v = doubles();
  for (auto _ : state) {
    int passed = 0;
    for (const double& x : v) {
      // Only the target moves from value to value, while the condition stays prepared. The loop
      // variable has to be a reference, so that the address is that of the element in the vector.
      // A result of 0 counts as a pass.
      c.cond.target = const_cast<double*>(&x);
      passed += fltTestValue(&c.cond) == 0;
    }
    benchmark::DoNotOptimize(passed);
  }
  state.SetItemsProcessed(state.iterations() * kValues);
}

void BM_Hand_Double(benchmark::State& state) {
  // volatile makes the loop load both numbers from memory, so the compiler can't fold them into
  // the comparison as constants.
  volatile double value = 10.0, t = 0.005;
  const std::vector<double>& v = doubles();
  for (auto _ : state) {
    int passed = 0;
    for (const double x : v) {
      const double g = x - value;
      passed += g >= -t && g < t;
    }
    benchmark::DoNotOptimize(passed);
  }
  state.SetItemsProcessed(state.iterations() * kValues);
}

void BM_Filter_Money(benchmark::State& state) {
  const int64_t value = 100000;
  Column c(FT_DOUBLEM, 2, 0, &value, 2);
  const std::vector<int64_t>& v = amounts();
  for (auto _ : state) {
    int passed = 0;
    for (const int64_t& x : v) {
      c.cond.target = const_cast<int64_t*>(&x);
      passed += fltTestValue(&c.cond) == 0;
    }
    benchmark::DoNotOptimize(passed);
  }
  state.SetItemsProcessed(state.iterations() * kValues);
}

void BM_Hand_Money(benchmark::State& state) {
  volatile int64_t value = 100000, t = 50;
  const std::vector<int64_t>& v = amounts();
  for (auto _ : state) {
    int passed = 0;
    for (const int64_t x : v) {
      const int64_t g = x - value;
      // The window includes its lower end but not its upper one: 99950 gives -50 and passes,
      // 100049 gives 49 and passes, 100050 gives 50 and fails.
      passed += g >= -t && g < t;
    }
    benchmark::DoNotOptimize(passed);
  }
  state.SetItemsProcessed(state.iterations() * kValues);
}

// The array size pads the three bytes with zeros to a full slot, so kTextSize can be given as the
// length without reaching past the end. X is not a hex digit, so the escape before it ends there.
const char kPart[kTextSize] = "\xA0\xA1X";  // "абX"

void BM_Filter_TextContains(benchmark::State& state) {
  Column c(FT_STRING, kTextSize, 0, kPart, kTextSize);
  const std::vector<char>& v = texts();
  for (auto _ : state) {
    int passed = 0;
    for (int i = 0; i < kValues; ++i) {
      c.cond.target = const_cast<char*>(&v[static_cast<std::size_t>(i) * kTextSize]);
      passed += fltTestValue(&c.cond) == 0;
    }
    benchmark::DoNotOptimize(passed);
  }
  state.SetItemsProcessed(state.iterations() * kValues);
}

void BM_Hand_TextContains(benchmark::State& state) {
  const std::vector<char>& v = texts();
  for (auto _ : state) {
    int passed = 0;
    for (int i = 0; i < kValues; ++i)
      passed += cpStrIStrDef(&v[static_cast<std::size_t>(i) * kTextSize], kPart) != nullptr;
    benchmark::DoNotOptimize(passed);
  }
  state.SetItemsProcessed(state.iterations() * kValues);
}

// ---- Bound conditions on a database ------------------------------------

std::string sqliteConnString() { return benchSqliteConnString("filter"); }

// N rows (id, x = id mod 100), made once per database and size.
std::string tableFor(const std::string& cs, bool pg, int64_t n) {
  static std::map<std::string, bool> made;
  const std::string name = "filter_" + std::to_string(n);
  if (made[cs + name]) return name;
  PlainOdbc p(cs);
  p.exec("DROP TABLE IF EXISTS " + name);
  p.exec("CREATE TABLE " + name + " (id INTEGER, x DOUBLE PRECISION)");
  const std::string count = std::to_string(n);
  // Both branches number the rows from 1 to n. As the sizes are multiples of 100, each x from 0 to
  // 99 occurs exactly n / 100 times, which the row count checks below rely on.
  if (pg)
    p.exec("INSERT INTO " + name + " SELECT i, i % 100 FROM generate_series(1, " + count +
           ") AS i");
  else
    p.exec("WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < " + count +
           ") INSERT INTO " + name + " SELECT i, i % 100 FROM c");
  made[cs + name] = true;
  return name;
}

// x equal to 42.00 (2 decimals): ((x >= ?) AND (x < ?)) with two doubles.
SqlBoundCondition condition() {
  // The value and the column live only until this function returns; callers work from the fragment
  // and the values in the result.
  const double value = 42.0;
  Column c(FT_DOUBLE, 2, 0, &value, 2);
  SqlBoundCondition out;
  if (sqlConditionBind(&c.cond, "x", &out) != 0) throw std::runtime_error("no bound condition");
  return out;
}

// Rows per block on both sides, so that the client and the plain code fetch in equal portions.
constexpr int32_t kBlock = 100;

// The table and the connection are made before the timed loop. Each iteration then pays for a new
// command, its bindings, the execution and the fetch of all matching rows.
void selectClient(benchmark::State& state, const std::string& cs, bool pg) {
  const SqlBoundCondition bound = condition();
  const std::string sql =
      "SELECT id FROM " + tableFor(cs, pg, state.range(0)) + " WHERE " + bound.fragment;
  CKtdEnvironment env("odbcgate", "odbcgate.dll");
  CKtdConnection con;
  if (!openClient(state, env, con, cs)) return;
  int64_t rows = 0;
  for (auto _ : state) {
    CKtdCommand cmd(con, sql.c_str());
    cmd.setBlockSize(kBlock);
    // The values have to be bound before the recordset is built on the command, as the statement
    // text holds only their markers.
    sqlBindToCommand(cmd, bound.values);
    CKtdRecordset rs(cmd);
    while (rs.moveNext()) {
      benchmark::DoNotOptimize(rs.getFld(0).AsKTDLONG());
      ++rows;
    }
  }
  // Catches a condition that selects too much or too little: with 100000 rows and 3 iterations the
  // total has to be 3000.
  if (rows != state.range(0) / 100 * static_cast<int64_t>(state.iterations()))
    state.SkipWithError("wrong row count");
  state.SetItemsProcessed(rows);
}

void selectPlain(benchmark::State& state, const std::string& cs, bool pg) {
  const SqlBoundCondition bound = condition();
  const std::string sql =
      "SELECT id FROM " + tableFor(cs, pg, state.range(0)) + " WHERE " + bound.fragment;
  PlainOdbc p(cs);
  // ODBC keeps the addresses of bound parameters and reads them at execution, so these need to be
  // variables that live through the loop.
  double lo = bound.values[0].real, hi = bound.values[1].real;
  static SQLINTEGER id[kBlock];
  static SQLLEN ind[kBlock];
  SQLULEN got = 0;
  int64_t rows = 0;
  for (auto _ : state) {
    // A new statement for each iteration matches the new command on the client side, so both
    // include setup and release in their time.
    SQLHSTMT st = p.statement();
    SQLSetStmtAttr(st, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(kBlock), 0);
    // Each fetch writes the number of rows it delivered to got, and the inner loop reads only that
    // many, so a short last block would not count stale ids.
    SQLSetStmtAttr(st, SQL_ATTR_ROWS_FETCHED_PTR, &got, 0);
    SQLBindParameter(st, 1, SQL_PARAM_INPUT, SQL_C_DOUBLE, SQL_DOUBLE, 0, 0, &lo, 0, nullptr);
    SQLBindParameter(st, 2, SQL_PARAM_INPUT, SQL_C_DOUBLE, SQL_DOUBLE, 0, 0, &hi, 0, nullptr);
    plainCheck(SQLExecDirect(st, (SQLCHAR*)sql.c_str(), SQL_NTS), SQL_HANDLE_STMT, st, "execute");
    // Columns may be bound after execution as long as it happens before the first fetch. With
    // 100000 rows, 1000 match and arrive in 10 blocks; the fetch after them reports no data and
    // ends the loop.
    SQLBindCol(st, 1, SQL_C_SLONG, id, 4, ind);
    while (SQL_SUCCEEDED(SQLFetchScroll(st, SQL_FETCH_NEXT, 0)))
      for (SQLULEN i = 0; i < got; ++i) {
        benchmark::DoNotOptimize(id[i]);
        ++rows;
      }
    SQLFreeHandle(SQL_HANDLE_STMT, st);
  }
  if (rows != state.range(0) / 100 * static_cast<int64_t>(state.iterations()))
    state.SkipWithError("wrong row count");
  state.SetItemsProcessed(rows);
}

void BM_SQLite_Plain(benchmark::State& s) { selectPlain(s, sqliteConnString(), false); }
void BM_SQLite_Client(benchmark::State& s) { selectClient(s, sqliteConnString(), false); }
void BM_PostgreSQL_Plain(benchmark::State& s) {
  // This comes before selectPlain, which would otherwise open a connection with the empty string
  // to make its table.
  if (benchPgConnString().empty()) return s.SkipWithError("KT_TEST_PG not set");
  selectPlain(s, benchPgConnString(), true);
}
void BM_PostgreSQL_Client(benchmark::State& s) {
  if (benchPgConnString().empty()) return s.SkipWithError("KT_TEST_PG not set");
  selectClient(s, benchPgConnString(), true);
}

void sizes(benchmark::internal::Benchmark* b) {
  // Real time is used because work done in the PostgreSQL server doesn't show up in the CPU time
  // of this process.
  b->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();
}

}  // namespace

BENCHMARK(BM_Hand_Double)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Filter_Double)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Hand_Money)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Filter_Money)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Hand_TextContains)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Filter_TextContains)->Unit(benchmark::kMillisecond);
// The plain and client runs of one size share a table; whichever runs first makes it, outside its
// timed loop.
BENCHMARK(BM_SQLite_Plain)->Apply(sizes);
BENCHMARK(BM_SQLite_Client)->Apply(sizes);
BENCHMARK(BM_PostgreSQL_Plain)->Apply(sizes);
BENCHMARK(BM_PostgreSQL_Client)->Apply(sizes);
BENCHMARK_MAIN();
