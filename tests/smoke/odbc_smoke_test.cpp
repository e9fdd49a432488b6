// The harness itself: both databases reachable through the driver manager,
// a bound parameter in, the same value out.
#include "kttest.h"

#include <sql.h>
#include <sqlext.h>

#include <string>

namespace {

// Gives "12 acct" when the row comes back, and an empty string when the connection, the insert or
// the fetch fails, so the caller needs only one comparison.
std::string roundTrip(const std::string& connString) {
  SQLHENV env;
  SQLHDBC dbc;
  SQLHSTMT st;
  SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
  // The driver manager wants the version set before a connection is allocated from this
  // environment.
  SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
  SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
  std::string result;
  if (SQL_SUCCEEDED(SQLDriverConnect(dbc, nullptr, (SQLCHAR*)connString.c_str(), SQL_NTS, nullptr,
                                     0, nullptr, SQL_DRIVER_NOPROMPT))) {
    SQLAllocHandle(SQL_HANDLE_STMT, dbc, &st);
    SQLExecDirect(st, (SQLCHAR*)"CREATE TABLE smoke (id INTEGER, name VARCHAR(40))", SQL_NTS);
    // Binding passes addresses, and the values are read at SQLExecute, so these variables must
    // live until then.
    SQLINTEGER id = 12;
    char name[] = "acct";
    SQLLEN idLen = 0, nameLen = SQL_NTS;
    SQLPrepare(st, (SQLCHAR*)"INSERT INTO smoke (id, name) VALUES (?, ?)", SQL_NTS);
    SQLBindParameter(st, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &id, 0, &idLen);
    SQLBindParameter(st, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 40, 0, name, 0, &nameLen);
    if (SQL_SUCCEEDED(SQLExecute(st))) {
      // The SELECT reuses this statement handle, so the parameter bindings and any open cursor are
      // dropped first.
      SQLFreeStmt(st, SQL_RESET_PARAMS);
      SQLFreeStmt(st, SQL_CLOSE);
      SQLExecDirect(st, (SQLCHAR*)"SELECT id, name FROM smoke", SQL_NTS);
      SQLINTEGER gotId = 0;
      // Forty characters of the column plus the terminating null.
      char gotName[41] = {};
      SQLLEN l1, l2;
      SQLBindCol(st, 1, SQL_C_SLONG, &gotId, 0, &l1);
      SQLBindCol(st, 2, SQL_C_CHAR, gotName, sizeof gotName, &l2);
      if (SQLFetch(st) == SQL_SUCCESS) result = std::to_string(gotId) + " " + gotName;
    }
    // Handles go in the reverse of their order of allocation, and the connection is closed before
    // its handle is freed.
    SQLFreeHandle(SQL_HANDLE_STMT, st);
    SQLDisconnect(dbc);
  }
  SQLFreeHandle(SQL_HANDLE_DBC, dbc);
  SQLFreeHandle(SQL_HANDLE_ENV, env);
  return result;
}

TEST(OdbcSmoke, SQLite) {
  kttest::TempDir dir;
  EXPECT_EQ(roundTrip(kttest::sqliteConnString(dir)), "12 acct");
}

TEST(OdbcSmoke, PostgreSQL) {
  KT_REQUIRE_PG();
  kttest::PgDatabase db("smoke");
  EXPECT_EQ(roundTrip(db.connString()), "12 acct");
}

}  // namespace
