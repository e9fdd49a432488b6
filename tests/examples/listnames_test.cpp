// The example program run as a user would: over a SQLite file made through
// a plain ODBC connection, and over files it cannot read.
#include <gtest/gtest.h>

#include <string>

#include "kttest.h"
#include "odbcplain.h"

namespace {

std::string listnames() { return kttest::testBinDir() + "/listnames"; }

TEST(ListNames, PrintsEveryRowOfTheTableList) {
  kttest::TempDir dir;
  {
    // The connection lives only in this block, so it is gone before the program opens the same
    // file.
    kttest::OdbcPlain plain(kttest::sqliteConnString(dir, "dict.db"));
    plain.exec("create table fmt_names (t_id integer, t_name varchar(20))");
    plain.exec("insert into fmt_names values (12, 'acct')");
    plain.exec("insert into fmt_names values (3, 'bank')");
  }
  std::string out;
  ASSERT_EQ(kttest::runProgram({listnames(), dir.file("dict.db")}, &out), 0) << out;
  // The rows come back as inserted, 12 before 3, not sorted by t_id: the program's select gives no
  // order.
  EXPECT_EQ(out, "12 acct\n3 bank\n");
}

TEST(ListNames, FailsClearlyWithoutTheTable) {
  kttest::TempDir dir;
  std::string out;
  // Nothing makes empty.db beforehand, so the name of the table must reach the output through the
  // reported errors, with exit code 1.
  EXPECT_EQ(kttest::runProgram({listnames(), dir.file("empty.db")}, &out), 1);
  EXPECT_NE(out.find("fmt_names"), std::string::npos) << out;
}

TEST(ListNames, RefusesANameThatWouldExtendTheConnectionString) {
  kttest::TempDir dir;
  std::string out;
  // The name is refused before any connection is tried, so no such file has to exist.
  EXPECT_EQ(kttest::runProgram({listnames(), dir.file("x.db;Driver=Other")}, &out), 2);
  EXPECT_NE(out.find("must not contain"), std::string::npos) << out;
  EXPECT_EQ(kttest::runProgram({listnames()}, &out), 2);
  EXPECT_NE(out.find("usage"), std::string::npos) << out;
}

}  // namespace
