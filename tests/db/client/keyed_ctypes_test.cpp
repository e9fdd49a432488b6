// A keyed cursor from a host that knows only the plain table's C layout: a
// Python ctypes program reads a 65-row table by key, on SQLite against the
// sqlite3 shell's "select k from t order by k", on PostgreSQL with the
// server's statement log counting the page statements it cost.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>

#include "kttest.h"
#include "odbcplain.h"

namespace {

// Fills a 65-row table, runs a Python script over it as a separate process and compares what the
// script prints with the keys in order. Both tests build the rows from this one template and start
// the script through one runner. They differ in where the expected keys come from, and the
// PostgreSQL test also counts page statements in the server's log. The rows must be in the
// database before the script starts, because it gets only a connection string and a table name.
constexpr const char* kFill =
    "with recursive c(x) as (select 1 union all select x + 1 from c where x < 65) "
    "insert into %s select x, 'n' || x from c";

std::string fill(const char* table) {
  char sql[256];
  std::snprintf(sql, sizeof sql, kFill, table);
  // The fill ends without a semicolon, so a caller handing this to the shell adds the last one.
  return std::string("create table ") + table + " (k integer primary key, name varchar(20));" + sql;
}

std::string runScript(const std::string& connString, const char* table, int* status) {
  std::string out;
  *status = kttest::runProgram(
      {"/usr/bin/python3", KT_KEYED_CTYPES_SCRIPT, kttest::binDir(), connString, table}, &out);
  // The output comes back even when the script fails, so that the status assertions can print it.
  return out;
}

TEST(KeyedCursorFromPython, SixtyFiveRowsOfSqliteInKeyOrder) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "an interpreter cannot load the sanitizer build's libraries";
#endif
  kttest::TempDir dir;
  const std::string connString = "Driver=SQLite3;Database=" + dir.file("keys.db");
  ASSERT_EQ(kttest::sqliteShell(connString, fill("t") + ";"), 0);
  std::string keys;
  // One key per line, the form the script prints, so its two closing lines can simply be appended
  // to this text.
  ASSERT_EQ(kttest::sqliteShell(connString, "select k from t order by k", &keys), 0);
  int status = 0;
  const std::string out = runScript(connString, "t", &status);
  ASSERT_EQ(status, 0) << out;
  EXPECT_EQ(out, keys + "next after the last row moved: False\nprev: 65\n");
}

TEST(KeyedCursorFromPython, PostgreSqlLogsAPageStatementPerShift) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "an interpreter cannot load the sanitizer build's libraries";
#endif
  KT_REQUIRE_PG();
  const char* log = std::getenv("KT_TEST_PG_LOG");
  if (log == nullptr)
    GTEST_SKIP() << "KT_TEST_PG_LOG does not name the server's log (scripts/pg-server sets it)";
  kttest::PgDatabase db("keyedpy");
  {
    kttest::OdbcPlain plain(db.connString());
    plain.exec("create table keyed_accept (k integer primary key, name varchar(20))");
    char sql[256];
    std::snprintf(sql, sizeof sql, kFill, "keyed_accept");
    plain.exec(sql);
    // A database-wide setting reaches only sessions started later: the fill above stays unlogged,
    // while the script's session logs every statement.
    plain.exec("ALTER DATABASE " + db.name() + " SET log_statement = 'all'");
  }
  struct stat st {};
  // The log's size before the run marks where the script's lines begin; counting starts from this
  // offset.
  ASSERT_EQ(::stat(log, &st), 0);
  int status = 0;
  const std::string out = runScript(db.connString(), "keyed_accept", &status);
  ASSERT_EQ(status, 0) << out;
  std::string expected;
  for (int k = 1; k <= 65; ++k) expected += std::to_string(k) + "\n";
  EXPECT_EQ(out, expected + "next after the last row moved: False\nprev: 65\n");

  std::ifstream in(log, std::ios::binary);
  in.seekg(st.st_size);
  size_t pages = 0;
  for (std::string line; std::getline(in, line);)
    if (line.find("LOG:  ") != std::string::npos &&
        line.find("SELECT /*+FIRST_ROWS */ t.* FROM keyed_accept t") != std::string::npos)
      ++pages;
  // The range bounds the cost from both sides: one statement for the whole table would give 1, one
  // for each row at least 65.
  EXPECT_GE(pages, 10u);
  EXPECT_LE(pages, 14u);
}

}  // namespace
