// The inside of the layer's handles: the ODBC handles each one stands for,
// and the status and diagnostic rules every entry shares.
#pragma once

#include <sql.h>
#include <sqlext.h>

#include <memory>
#include <string>
#include <vector>

#include "oci.h"

struct OciEnv {
  SQLHENV henv = SQL_NULL_HENV;
  std::string charset;
};

struct OciError {
  std::string text;
  bool present = false;
};

struct OciSvc {
  SQLHDBC hdbc = SQL_NULL_HDBC;
};

struct OciStmt {
  SQLHSTMT hstmt = SQL_NULL_HSTMT;
  int type = kOciStmtOther;
  // The layer's own indicator of each defined column: drivers differ on a
  // NULL fetched without one, so the layer tells NULLs itself.
  std::vector<std::unique_ptr<SQLLEN>> indicators;
};

// The layer's status of an ODBC result; any status but 0 and 100 also
// keeps the first diagnostic of handle in err (when err is given).
int ociStatus(OciError* err, SQLRETURN rc, SQLSMALLINT handleType, SQLHANDLE handle);

// A failure of the layer itself, with its text in err.
int ociFail(OciError* err, const char* text);
