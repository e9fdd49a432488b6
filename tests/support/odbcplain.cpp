/*
 * Runs SQL text directly through the ODBC driver manager and hands results back as strings. The
 * constructor opens an environment and a connection that exec and query share, while a statement
 * handle lives for one call. scalar goes through query, and return codes are turned into
 * exceptions by check, which collects the diagnostics of the handle that failed.
 */
#include "odbcplain.h"

#include <sql.h>
#include <sqlext.h>

#include <stdexcept>

namespace kttest {

namespace {

// Diagnostic records are numbered from 1; the loop asks for the next one until the driver manager
// answers anything but SQL_SUCCESS.
std::string diagnostics(SQLSMALLINT type, SQLHANDLE h) {
  std::string text;
  SQLCHAR state[6], msg[1024];
  SQLINTEGER native;
  SQLSMALLINT len;
  for (SQLSMALLINT i = 1;
       SQLGetDiagRec(type, h, i, state, &native, msg, sizeof msg, &len) == SQL_SUCCESS; ++i)
    text += std::string("[") + reinterpret_cast<char*>(state) + "] " + reinterpret_cast<char*>(msg) + "\n";
  return text;
}

// SQL_NO_DATA passes as no error: an UPDATE or DELETE that touches no row answers it, and so does
// a fetch past the last row.
void check(SQLRETURN rc, SQLSMALLINT type, SQLHANDLE h, const std::string& what) {
  if (!SQL_SUCCEEDED(rc) && rc != SQL_NO_DATA)
    throw std::runtime_error(what + " failed: " + diagnostics(type, h));
}

// Owns one statement handle, so it is freed on return and also when check throws halfway through a
// result.
struct Stmt {
  SQLHSTMT h = SQL_NULL_HSTMT;
  explicit Stmt(SQLHDBC dbc) {
    check(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &h), SQL_HANDLE_DBC, dbc, "SQLAllocHandle");
  }
  ~Stmt() { SQLFreeHandle(SQL_HANDLE_STMT, h); }
};

}  // namespace

OdbcPlain::OdbcPlain(const std::string& connString) {
  SQLHENV env;
  SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
  env_ = env;
  SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
  SQLHDBC dbc;
  SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
  dbc_ = dbc;
  SQLRETURN rc = SQLDriverConnect(dbc, nullptr, (SQLCHAR*)connString.c_str(), SQL_NTS, nullptr, 0,
                                  nullptr, SQL_DRIVER_NOPROMPT);
  // The destructor does not run when a constructor throws, so both handles are freed here, after
  // the diagnostics have been read from the connection.
  if (!SQL_SUCCEEDED(rc)) {
    std::string diag = diagnostics(SQL_HANDLE_DBC, dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    throw std::runtime_error("connect failed: " + diag);
  }
}

OdbcPlain::~OdbcPlain() {
  // ODBC wants this order: disconnect, free the connection, then free its environment.
  SQLDisconnect(dbc_);
  SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
  SQLFreeHandle(SQL_HANDLE_ENV, env_);
}

void OdbcPlain::exec(const std::string& sql) {
  Stmt st(dbc_);
  check(SQLExecDirect(st.h, (SQLCHAR*)sql.c_str(), SQL_NTS), SQL_HANDLE_STMT, st.h, sql);
}

std::vector<std::vector<std::string>> OdbcPlain::query(const std::string& sql) {
  Stmt st(dbc_);
  check(SQLExecDirect(st.h, (SQLCHAR*)sql.c_str(), SQL_NTS), SQL_HANDLE_STMT, st.h, sql);
  SQLSMALLINT cols = 0;
  SQLNumResultCols(st.h, &cols);
  std::vector<std::vector<std::string>> rows;
  while (true) {
    SQLRETURN rc = SQLFetch(st.h);
    if (rc == SQL_NO_DATA) break;
    check(rc, SQL_HANDLE_STMT, st.h, "SQLFetch");
    std::vector<std::string> row;
    for (SQLUSMALLINT c = 1; c <= static_cast<SQLUSMALLINT>(cols); ++c) {
      std::string value;
      char buf[4096];
      SQLLEN ind;
      while (true) {
        rc = SQLGetData(st.h, c, SQL_C_CHAR, buf, sizeof buf, &ind);
        if (rc == SQL_NO_DATA) break;
        check(rc, SQL_HANDLE_STMT, st.h, "SQLGetData");
        if (ind == SQL_NULL_DATA) {
          value = "<NULL>";
          break;
        }
        // A full piece holds 4095 characters and a terminator. A value of 5000 first reports 5000
        // and gives 4095, then the next call reports the 905 left and ends with SQL_SUCCESS.
        size_t got = (ind == SQL_NO_TOTAL || ind >= static_cast<SQLLEN>(sizeof buf)) ? sizeof buf - 1
                                                                                   : static_cast<size_t>(ind);
        value.append(buf, got);
        if (rc == SQL_SUCCESS) break;
      }
      row.push_back(value);
    }
    rows.push_back(row);
  }
  return rows;
}

// Throws when the query has no row; a NULL comes back as the text "<NULL>".
std::string OdbcPlain::scalar(const std::string& sql) {
  auto rows = query(sql);
  if (rows.empty() || rows[0].empty()) throw std::runtime_error("no value from " + sql);
  return rows[0][0];
}

}  // namespace kttest
