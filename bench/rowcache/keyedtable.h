// The tables of the recordset benchmarks: N rows of an integer key and a
// text, made once per run on a temporary SQLite file (removed at exit) or on
// the PostgreSQL server that KT_TEST_PG names.
#pragma once

#include <cstdint>
#include <string>

namespace keyedbench {

std::string sqliteConnString();
// Empty without KT_TEST_PG.
std::string pgConnString();
// The table prefix_N (k INTEGER PRIMARY KEY, name VARCHAR(40)) of keys 1
// to n named "account <k>", made on first use.
std::string tableFor(const std::string& cs, const std::string& prefix, int64_t n);

}  // namespace keyedbench
