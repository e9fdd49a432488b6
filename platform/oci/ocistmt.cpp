// Statement handles: prepare, execute, describe, define and fetch.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <string_view>

#include "ocihandles.h"

namespace {

// A query begins with SELECT or WITH, after blanks and opening parentheses.
int statementType(std::string_view text) {
  size_t at = 0;
  while (at < text.size() &&
         (std::isspace(static_cast<unsigned char>(text[at])) || text[at] == '('))
    ++at;
  // The word ends at the first character that is not a letter: "(select*" yields SELECT, while
  // "WITHIN" stays whole and does not match. Text that starts with anything else, such as a
  // comment, yields an empty word and counts as no query.
  size_t end = at;
  while (end < text.size() && std::isalpha(static_cast<unsigned char>(text[end]))) ++end;
  std::string word;
  for (char c : text.substr(at, end - at))
    word += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return word == "SELECT" || word == "WITH" ? kOciStmtSelect : kOciStmtOther;
}

int describedType(SQLSMALLINT sqlType) {
  switch (sqlType) {
    case SQL_CHAR:
    case SQL_VARCHAR:
    case SQL_LONGVARCHAR:
    case SQL_WCHAR:
    case SQL_WVARCHAR:
    case SQL_WLONGVARCHAR:
      return kOciTypeChar;
    case SQL_NUMERIC:
    case SQL_DECIMAL:
    case SQL_INTEGER:
    case SQL_SMALLINT:
    case SQL_TINYINT:
    case SQL_BIGINT:
    case SQL_BIT:
      return kOciTypeNumber;
    case SQL_FLOAT:
    case SQL_REAL:
    case SQL_DOUBLE:
      return kOciTypeFloat;
    // Dates, binary columns and driver-specific types end here, as does the 0 that
    // ociColumnDescribe passes when the driver filled in no type.
    default:
      return kOciTypeRaw;
  }
}

SQLSMALLINT cType(int type) {
  switch (type) {
    case kOciTypeString:
      return SQL_C_CHAR;
    case kOciTypeInt:
      return SQL_C_SLONG;
    case kOciTypeFloat:
      return SQL_C_DOUBLE;
    // The character (1) and numeric (2) codes that describedType returns also land here; a caller
    // who wants text has to define the column with code 5.
    default:
      return SQL_C_BINARY;
  }
}

int stmtStatus(OciError* err, OciStmt* stmt, SQLRETURN rc) {
  return ociStatus(err, rc, SQL_HANDLE_STMT, stmt->hstmt);
}

}  // namespace

int ociStmtAlloc(OciSvc* svc, OciError* err, OciStmt** stmt) {
  *stmt = nullptr;
  if (!svc) return kOciInvalidHandle;
  SQLHSTMT hstmt = SQL_NULL_HSTMT;
  int status =
      ociStatus(err, SQLAllocHandle(SQL_HANDLE_STMT, svc->hdbc, &hstmt), SQL_HANDLE_DBC, svc->hdbc);
  if (status == kOciSuccess || status == kOciSuccessWithInfo) {
    *stmt = new OciStmt;
    (*stmt)->hstmt = hstmt;
  }
  return status;
}

void ociStmtFree(OciStmt* stmt) {
  if (!stmt) return;
  // Freeing the ODBC statement first also drops its bindings, so the driver holds no pointer to
  // the indicators when delete releases them.
  SQLFreeHandle(SQL_HANDLE_STMT, stmt->hstmt);
  delete stmt;
}

int ociStmtPrepare(OciStmt* stmt, OciError* err, const char* text, size_t length) {
  if (!stmt || !text) return kOciInvalidHandle;
  // SQLPrepare takes the length as a signed 32-bit integer, so a longer text could not be passed
  // on intact.
  if (length > INT32_MAX) return ociFail(err, "statement too long");
  SQLFreeStmt(stmt->hstmt, SQL_CLOSE);
  // The driver still holds the addresses of the indicators, so the columns are unbound before the
  // vector frees them. Every column has to be defined again after a prepare.
  SQLFreeStmt(stmt->hstmt, SQL_UNBIND);
  stmt->indicators.clear();
  stmt->type = statementType({text, length});
  return stmtStatus(err, stmt,
                    SQLPrepare(stmt->hstmt, reinterpret_cast<SQLCHAR*>(const_cast<char*>(text)),
                               static_cast<SQLINTEGER>(length)));
}

int ociStmtType(const OciStmt* stmt, int* type) {
  if (!stmt) return kOciInvalidHandle;
  *type = stmt->type;
  return kOciSuccess;
}

int ociStmtExecute(OciSvc* svc, OciStmt* stmt, OciError* err, uint32_t iterations) {
  if (!svc || !stmt) return kOciInvalidHandle;
  // The count is only compared with zero: a query may pass 0 and fetch its rows later, and any
  // other count leads to the same single SQLExecute.
  if (iterations == 0 && stmt->type != kOciStmtSelect)
    return ociFail(err, "iteration count is zero for a statement that is not a query");
  return stmtStatus(err, stmt, SQLExecute(stmt->hstmt));
}

int ociColumnCount(OciStmt* stmt, OciError* err, uint32_t* count) {
  if (!stmt) return kOciInvalidHandle;
  // Stays 0 when the driver call fails, so the caller's count is written in every case past the
  // handle check.
  SQLSMALLINT n = 0;
  int status = stmtStatus(err, stmt, SQLNumResultCols(stmt->hstmt, &n));
  *count = n > 0 ? static_cast<uint32_t>(n) : 0;
  return status;
}

int ociColumnDescribe(OciStmt* stmt, OciError* err, uint32_t position, int* type, uint32_t* size) {
  if (!stmt) return kOciInvalidHandle;
  // These zeros are what the caller gets when the describe fails: type 23 and size 0. The size is
  // capped before it is narrowed to 32 bits, so a column of 5000000000 reports 32767 rather than a
  // wrapped value.
  SQLSMALLINT sqlType = 0, digits = 0, nullable = 0;
  SQLULEN columnSize = 0;
  int status = stmtStatus(err, stmt,
                          SQLDescribeCol(stmt->hstmt, static_cast<SQLUSMALLINT>(position), nullptr,
                                         0, nullptr, &sqlType, &columnSize, &digits, &nullable));
  *type = describedType(sqlType);
  *size = static_cast<uint32_t>(std::min<SQLULEN>(columnSize, kOciMaxColumnSize));
  return status;
}

int ociDefineByPos(OciStmt* stmt, OciError* err, uint32_t position, void* buffer, int32_t length,
                   int type) {
  if (!stmt) return kOciInvalidHandle;
  // Each indicator has its own allocation because the driver keeps its address until the unbind:
  // growing the vector moves the pointers, not the values they point to. The caller's buffer
  // likewise has to outlive the fetches that write into it.
  auto& indicator = stmt->indicators.emplace_back(std::make_unique<SQLLEN>(0));
  return stmtStatus(err, stmt,
                    SQLBindCol(stmt->hstmt, static_cast<SQLUSMALLINT>(position), cType(type),
                               buffer, length, indicator.get()));
}

int ociStmtFetch(OciStmt* stmt, OciError* err) {
  if (!stmt) return kOciInvalidHandle;
  int status = stmtStatus(err, stmt, SQLFetch(stmt->hstmt));
  // After the last row the indicators still describe the row before, so 100 and failures return
  // without looking at them.
  if (status != kOciSuccess && status != kOciSuccessWithInfo) return status;
  // The row is already fetched when a NULL is found: the other buffers may be filled, and the next
  // call moves on to the following row.
  for (const auto& indicator : stmt->indicators)
    if (*indicator == SQL_NULL_DATA)
      return ociFail(err, "Indicator variable required but not supplied (22002)");
  return status;
}
