// The databases of the benchmarks: a SQLite file in a temporary directory
// made once per tag and run, and the PostgreSQL server of KT_TEST_PG ("" when
// it is not set; scripts/pg-server sets it).
#pragma once

#include <string>

std::string benchSqliteConnString(const std::string& tag);
std::string benchPgConnString();
