// The shipped dictionary DDL on both databases: it loads, takes the rows the
// converter writes, and answers the converter's queries in their order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dictdb.h"
#include "kttest.h"
#include "odbcplain.h"

namespace {

// Runs the same SQL on both databases, so it has to stay within what both accept. Table names
// appear in upper and lower case because unquoted identifiers ignore case in each of them.
void checkDictionary(kttest::OdbcPlain& db) {
  db.exec(
      "INSERT INTO FMT_NAMES (T_ID, T_NAME, T_OWNER, T_CACHESIZE, T_PKIDX, T_BLOBTYPE, "
      "T_BLOBLEN, T_COMMENT, T_FLAGS) VALUES (1, 'account', 'BANK', 10, 0, 3, 4000, 'c', 48)");
  // The same table name with another owner must be accepted, so the DDL can't hold a unique index
  // on the name alone.
  db.exec(
      "INSERT INTO FMT_NAMES (T_ID, T_NAME, T_OWNER, T_CACHESIZE, T_PKIDX, T_BLOBTYPE, "
      "T_BLOBLEN, T_COMMENT, T_FLAGS) VALUES (2, 'account', '', 0, 0, 0, 0, '', 0)");
  // The rows go in out of order. Fields b and z share offset 4, and T_ID settles the tie, 11
  // before 12, which gives "abz" below.
  db.exec(
      "INSERT INTO fmt_fields (t_id, t_fmtid, t_name, t_type, t_size, t_offset, t_outlen, "
      "t_decpoint, t_hidden, t_comment) VALUES (11, 1, 'b', 7, 10, 4, 10, 0, '1', ''), "
      "(10, 1, 'a', 1, 4, 0, 10, 0, '1', ''), (12, 1, 'z', 1, 0, 4, 1, 0, '1', '')");
  db.exec(
      "INSERT INTO FMT_KEYS (T_FMTID, T_KEYNUM, T_SEGNUM, T_FMTFLDID, T_FLAGS, T_TYPE, "
      "T_NULLVAL, T_ISREAL, T_COMMENT) VALUES (1, 1, 1, 11, 16385, 0, -1, 1, ''), "
      "(1, 0, 0, 10, 1, 1, 0, 0, ''), (1, 1, 0, 10, 16401, 1, 0, 0, '')");
  // coalesce turns the null that max returns for an empty table into 0.
  EXPECT_EQ(db.scalar("select coalesce(max(t_id),0) from fmt_names"), "2");
  EXPECT_EQ(db.scalar("select coalesce(max(t_id),0) from fmt_fields"), "12");
  auto fields = db.query(
      "SELECT T_NAME, T_TYPE, T_SIZE, T_OUTLEN, T_DECPOINT, T_HIDDEN, T_COMMENT FROM FMT_FIELDS "
      "WHERE T_FMTID = 1 ORDER BY T_OFFSET, T_ID");
  ASSERT_EQ(fields.size(), 3u);
  EXPECT_EQ(fields[0][0] + fields[1][0] + fields[2][0], "abz");
  auto keys = db.query(
      "SELECT F.T_NAME, K.T_KEYNUM, K.T_FLAGS, K.T_TYPE, K.T_NULLVAL, K.T_ISREAL, K.T_COMMENT "
      "FROM FMT_KEYS K, FMT_FIELDS F WHERE K.T_FMTID=F.T_FMTID AND K.T_FMTFLDID=F.T_ID AND "
      "K.T_FMTID=1 ORDER BY T_KEYNUM, T_SEGNUM");
  ASSERT_EQ(keys.size(), 3u);
  // The sort gives key 0, then key 1 with segments 0 and 1. The string joins the first row's key
  // number with the field names of the other two: "0", "a" and "b".
  EXPECT_EQ(keys[0][1] + keys[1][0] + keys[2][0], "0ab");
  EXPECT_EQ(keys[2][2], "16385");
  EXPECT_EQ(keys[2][4], "-1");
}

TEST(DictionaryDdl, Sqlite) {
  kttest::TempDir dir;
  kttest::OdbcPlain db(kttest::sqliteConnString(dir));
  loadDictionaryDdl(db, "fmt_sqlite.sql");
  checkDictionary(db);
}

TEST(DictionaryDdl, PostgreSql) {
  // Has to come before the database is created, since that step needs a server.
  KT_REQUIRE_PG();
  // Declared before the connection, so that the connection is closed first when the test ends.
  kttest::PgDatabase pg("dictddl");
  kttest::OdbcPlain db(pg.connString());
  loadDictionaryDdl(db, "fmt_postgresql.sql");
  checkDictionary(db);
}

}  // namespace
