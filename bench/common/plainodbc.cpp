/*
 * Wraps one ODBC connection and turns failed return codes into exceptions. The constructor
 * connects, statement() hands out raw handles that the caller frees, and exec runs one text on a
 * handle of its own. The destructor disconnects before it frees the connection and then the
 * environment, the order ODBC demands.
 */
#include "plainodbc.h"

#include <stdexcept>

void plainCheck(SQLRETURN rc, SQLSMALLINT type, SQLHANDLE handle, const std::string& what) {
  // SQL_NO_DATA passes because ODBC 3 reports it for a DELETE that matches no rows.
  if (SQL_SUCCEEDED(rc) || rc == SQL_NO_DATA) return;
  SQLCHAR state[6] = {}, text[512] = {};
  SQLINTEGER native = 0;
  SQLSMALLINT length = 0;
  SQLGetDiagRec(type, handle, 1, state, &native, text, sizeof text, &length);
  throw std::runtime_error(what + ": " + reinterpret_cast<char*>(text));
}

PlainOdbc::PlainOdbc(const std::string& connString) {
  SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
  SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
  SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
  SQLRETURN rc = SQLDriverConnect(dbc, nullptr, (SQLCHAR*)connString.c_str(), SQL_NTS, nullptr, 0,
                                  nullptr, SQL_DRIVER_NOPROMPT);
  // A throwing constructor gets no destructor call, so both handles are freed here, after
  // plainCheck has read the diagnostic from dbc.
  try {
    plainCheck(rc, SQL_HANDLE_DBC, dbc, "connect");
  } catch (...) {
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    throw;
  }
}

PlainOdbc::~PlainOdbc() {
  SQLDisconnect(dbc);
  SQLFreeHandle(SQL_HANDLE_DBC, dbc);
  SQLFreeHandle(SQL_HANDLE_ENV, env);
}

SQLHSTMT PlainOdbc::statement() {
  SQLHSTMT st = nullptr;
  SQLAllocHandle(SQL_HANDLE_STMT, dbc, &st);
  return st;
}

void PlainOdbc::exec(const std::string& sql) {
  SQLHSTMT st = statement();
  SQLRETURN rc = SQLExecDirect(st, (SQLCHAR*)sql.c_str(), SQL_NTS);
  try {
    plainCheck(rc, SQL_HANDLE_STMT, st, sql);
  } catch (...) {
    SQLFreeHandle(SQL_HANDLE_STMT, st);
    throw;
  }
  SQLFreeHandle(SQL_HANDLE_STMT, st);
}
