// The databases the end-to-end tests of the client run on, as a test
// parameter: a fresh SQLite file, or a fresh PostgreSQL database on the
// test server (skipped without one), with a plain ODBC connection to it.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <memory>
#include <string>

#include "kttest.h"
#include "odbcplain.h"

enum class Backend { sqlite, postgres };

// Runs one query in psql on the PostgreSQL database of an ODBC connection
// string (Servername, Port, Database, UID); rows come out as lines of
// '|'-separated fields, as the sqlite3 shell prints them.
inline int psqlQuery(const std::string& connString, const std::string& sql, std::string* out) {
  std::map<std::string, std::string> keys;
  for (size_t at = 0; at < connString.size();) {
    size_t end = connString.find(';', at);
    if (end == std::string::npos) end = connString.size();
    const std::string pair = connString.substr(at, end - at);
    const size_t eq = pair.find('=');
    if (eq != std::string::npos) {
      std::string key = pair.substr(0, eq);
      for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      keys[key] = pair.substr(eq + 1);
    }
    at = end + 1;
  }
  return kttest::runProgram(
      {"/usr/bin/psql", "-X", "-q", "-A", "-t", "-h", keys["servername"], "-p", keys["port"], "-U",
       keys["uid"], "-d", keys["database"], "-c", sql},
      out);
}

class BackendTest : public ::testing::TestWithParam<Backend> {
 protected:
  // Makes the database; the caller returns when the test was skipped.
  void openDatabase(const std::string& pgTag) {
    if (GetParam() == Backend::postgres) {
      KT_REQUIRE_PG();
      pg_ = std::make_unique<kttest::PgDatabase>(pgTag);
      connString_ = pg_->connString();
    } else {
      connString_ = kttest::sqliteConnString(dir_);
    }
    plain_ = std::make_unique<kttest::OdbcPlain>(connString_);
  }
  // The rows of a query as the database's own shell prints them (sqlite3,
  // psql): lines of '|'-separated fields.
  std::string shell(const std::string& sql) {
    std::string out;
    const int rc = GetParam() == Backend::sqlite ? kttest::sqliteShell(connString_, sql, &out)
                                                 : psqlQuery(connString_, sql, &out);
    EXPECT_EQ(rc, 0) << out;
    return out;
  }

  kttest::TempDir dir_;
  std::unique_ptr<kttest::PgDatabase> pg_;
  std::string connString_;
  std::unique_ptr<kttest::OdbcPlain> plain_;
};

#define KT_INSTANTIATE_BACKENDS(suite)                                        \
  INSTANTIATE_TEST_SUITE_P(                                                   \
      Backends, suite, ::testing::Values(Backend::sqlite, Backend::postgres), \
      [](const auto& info) { return info.param == Backend::sqlite ? "SQLite" : "PostgreSQL"; })
