// Plain unixODBC for the benchmarks: one connection through the driver
// manager for setting up tables and for the baselines measured against the
// project's code.  Failures throw std::runtime_error with the driver's
// first diagnostic.
#pragma once

#include <sql.h>
#include <sqlext.h>

#include <string>

void plainCheck(SQLRETURN rc, SQLSMALLINT type, SQLHANDLE handle, const std::string& what);

struct PlainOdbc {
  SQLHENV env = nullptr;
  SQLHDBC dbc = nullptr;
  explicit PlainOdbc(const std::string& connString);
  ~PlainOdbc();
  PlainOdbc(const PlainOdbc&) = delete;
  PlainOdbc& operator=(const PlainOdbc&) = delete;
  SQLHSTMT statement();
  void exec(const std::string& sql);
};
