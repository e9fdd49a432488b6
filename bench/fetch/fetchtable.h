// What the fetch benchmarks share: the databases, the table of N rows of
// four typed columns (integer, text, decimal, time stamp), the plain
// block-fetch loop every other reader is compared with, and the heap in use,
// so that a reader's memory can be watched against N.
#pragma once

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace fetchbench {

constexpr int32_t kBlock = 100;

// A SQLite file in a temporary directory of the run.
std::string sqliteConnString();
// The server of KT_TEST_PG, or "" without one.
std::string pgConnString();
// The table of n rows, made once per database and size; its name.
std::string tableFor(const std::string& cs, bool pg, int64_t n);
// The statement every reader runs over that table.
std::string selectFrom(const std::string& table);

// SQLBindCol + SQLFetchScroll with kBlock rows per fetch.
void fetchPlain(benchmark::State& state, const std::string& cs, bool pg);

// The sizes every fetch benchmark runs at, 10,000 to 1,000,000 rows, timed
// in milliseconds: BENCHMARK(...)->Apply(rowCounts).
void rowCounts(benchmark::internal::Benchmark* b);

// Bytes of the heap in use now.
size_t heapInUse();

}  // namespace fetchbench
