// A test-only ODBC driver that makes psqlODBC look like the Oracle driver.
// unixODBC loads it from a temporary odbcinst.ini; every call goes on to
// psqlODBC's ANSI driver with the same handles, except that:
//  - SQL_DRIVER_NAME answers "SQORA32.DLL" (KT_ORASHIM_DRIVER_NAME overrides,
//    so the same path can also play a plain driver) and SQL_DRIVER_VER
//    answers KT_ORASHIM_DRIVER_VER, by default a version the module accepts;
//    SQL_DBMS_NAME answers "Oracle", as the real driver does
//    (KT_ORASHIM_DBMS_NAME overrides);
//  - every statement text given to SQLPrepare or SQLExecDirect is appended,
//    one a line, to the file KT_ORASHIM_LOG names, and every parameter
//    binding, as "ordinal C-type SQL-type size digits", to KT_ORASHIM_BINDLOG;
//    and every query timeout and concurrency a statement is given, as
//    "timeout N" and "concurrency N", to KT_ORASHIM_ATTRLOG;
//  - a statement whose text holds the comment "/*shim-native:N*/" succeeds
//    with SQL_SUCCESS_WITH_INFO and one diagnostic of native error N, the
//    way Oracle reports a PL/SQL block that found no data (N = 1403);
//    "/*shim-native:N:L*/" makes that diagnostic's message L characters
//    long, as a deep PL/SQL error stack is;
//  - the file KT_ORASHIM_REWRITE names, when set, holds rewrite rules, one
//    a line, "regex => text" (ECMAScript, $1 and the like in the text):
//    each statement goes to psqlODBC after every rule was applied in turn,
//    so Oracle statements reach PostgreSQL in its own words, while the log
//    keeps the text as it was sent.  The file is read for every statement.
// The driver manager answers SQLGetFunctions from what this library exports
// and maps the ODBC 2 parameter calls onto SQLBindParameter, so those three
// are not forwarded.
#include <dlfcn.h>
#include <fcntl.h>
#include <sql.h>
#include <sqlext.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <regex>
#include <string>

#define SHIM_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

void* target() {
  static void* lib = [] {
    void* h = dlopen(KT_PSQLODBC_PATH, RTLD_NOW | RTLD_LOCAL);
    if (!h) std::fprintf(stderr, "orashim: %s\n", dlerror());
    return h;
  }();
  return lib;
}

template <typename F>
F real(const char* name) {
  void* lib = target();
  return lib ? reinterpret_cast<F>(dlsym(lib, name)) : nullptr;
}

// The diagnostic a marked statement asks for: its native error (0: none)
// and the length of its message (0: the plain message).
struct Marker {
  SQLINTEGER native = 0;
  size_t length = 0;
};

// The diagnostic a marked statement owes, by statement handle; and the
// marker a prepared statement carries until it is executed.
std::mutex lock;
std::map<SQLHANDLE, Marker> pendingDiag;
std::map<SQLHANDLE, Marker> preparedMarker;

Marker markerIn(const std::string& text) {
  static const char kMarker[] = "/*shim-native:";
  size_t at = text.find(kMarker);
  if (at == std::string::npos) return {};
  char* end = nullptr;
  Marker m;
  m.native = static_cast<SQLINTEGER>(std::strtol(text.c_str() + at + sizeof kMarker - 1, &end, 10));
  if (*end == ':') m.length = std::strtoul(end + 1, nullptr, 10);
  return m;
}

std::string statementText(SQLCHAR* text, SQLINTEGER length) {
  if (!text) return {};
  const char* p = reinterpret_cast<const char*>(text);
  return length == SQL_NTS ? std::string(p) : std::string(p, length < 0 ? 0 : length);
}

void logLine(const char* variable, const std::string& text) {
  const char* path = std::getenv(variable);
  if (!path || !*path) return;
  int fd = ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return;
  std::string line = text + "\n";
  ssize_t written = ::write(fd, line.data(), line.size());
  (void)written;
  ::close(fd);
}

// The statement as psqlODBC gets it under the rules of KT_ORASHIM_REWRITE.
std::string rewritten(std::string sql) {
  const char* path = std::getenv("KT_ORASHIM_REWRITE");
  if (!path || !*path) return sql;
  std::ifstream rules(path);
  static const std::string kArrow = " => ";
  for (std::string rule; std::getline(rules, rule);) {
    const size_t arrow = rule.find(kArrow);
    if (arrow == std::string::npos) continue;
    sql = std::regex_replace(sql, std::regex(rule.substr(0, arrow)),
                             rule.substr(arrow + kArrow.size()));
  }
  return sql;
}

void forget(SQLHANDLE stmt) {
  std::lock_guard<std::mutex> guard(lock);
  pendingDiag.erase(stmt);
}

// A successful marked execution turns into a warning with its diagnostic.
SQLRETURN afterExecute(SQLHANDLE stmt, SQLRETURN rc, Marker marker) {
  if (marker.native == 0 || (rc != SQL_SUCCESS && rc != SQL_SUCCESS_WITH_INFO && rc != SQL_NO_DATA))
    return rc;
  std::lock_guard<std::mutex> guard(lock);
  pendingDiag[stmt] = marker;
  return SQL_SUCCESS_WITH_INFO;
}

bool owedDiag(SQLSMALLINT type, SQLHANDLE handle, Marker* owed) {
  if (type != SQL_HANDLE_STMT) return false;
  std::lock_guard<std::mutex> guard(lock);
  auto it = pendingDiag.find(handle);
  if (it == pendingDiag.end()) return false;
  *owed = it->second;
  return true;
}

// The message of the owed diagnostic; a long one continues with the lines
// of a PL/SQL error stack.
std::string owedMessage(const Marker& owed) {
  std::string text = owed.native == 1403 ? "[orashim]ORA-01403: no data found"
                                         : "[orashim]ORA-" + std::to_string(owed.native);
  if (owed.length == 0) return text;
  while (text.size() < owed.length) text += "\nORA-06512: at line 1";
  text.resize(owed.length);
  return text;
}

// Copies text into an ODBC output buffer of size bytes.
SQLRETURN putText(const std::string& text, SQLCHAR* out, SQLSMALLINT size, SQLSMALLINT* length) {
  if (length) *length = static_cast<SQLSMALLINT>(text.size());
  if (!out || size <= 0) return SQL_SUCCESS_WITH_INFO;
  size_t n = std::min(text.size(), static_cast<size_t>(size - 1));
  std::memcpy(out, text.data(), n);
  out[n] = '\0';
  return n < text.size() ? SQL_SUCCESS_WITH_INFO : SQL_SUCCESS;
}

}  // namespace

// Forwards one entry point unchanged.
#define FORWARD(name, params, args)                    \
  SHIM_EXPORT SQLRETURN name params {                  \
    static auto fn = real<SQLRETURN(*) params>(#name); \
    return fn ? fn args : SQL_ERROR;                   \
  }

// Most catalogue calls take a statement and three or four names (catalogue,
// schema, object, and a column or type), each with its length.
#define NAMES3                                                                         \
  (SQLHSTMT s, SQLCHAR * c, SQLSMALLINT cl, SQLCHAR * sc, SQLSMALLINT sl, SQLCHAR * t, \
   SQLSMALLINT tl)
#define NAMES3_ARGS (s, c, cl, sc, sl, t, tl)
#define NAMES4                                                                         \
  (SQLHSTMT s, SQLCHAR * c, SQLSMALLINT cl, SQLCHAR * sc, SQLSMALLINT sl, SQLCHAR * t, \
   SQLSMALLINT tl, SQLCHAR * n, SQLSMALLINT nl)
#define NAMES4_ARGS (s, c, cl, sc, sl, t, tl, n, nl)

FORWARD(SQLAllocHandle, (SQLSMALLINT t, SQLHANDLE in, SQLHANDLE* out), (t, in, out))
FORWARD(SQLBindCol, (SQLHSTMT s, SQLUSMALLINT c, SQLSMALLINT t, SQLPOINTER v, SQLLEN n, SQLLEN* i),
        (s, c, t, v, n, i))
FORWARD(SQLBrowseConnect,
        (SQLHDBC d, SQLCHAR* in, SQLSMALLINT il, SQLCHAR* out, SQLSMALLINT ol, SQLSMALLINT* l),
        (d, in, il, out, ol, l))
FORWARD(SQLBulkOperations, (SQLHSTMT s, SQLSMALLINT op), (s, op))
FORWARD(SQLCancel, (SQLHSTMT s), (s))
FORWARD(SQLCloseCursor, (SQLHSTMT s), (s))
FORWARD(SQLColAttribute,
        (SQLHSTMT s, SQLUSMALLINT c, SQLUSMALLINT f, SQLPOINTER v, SQLSMALLINT n, SQLSMALLINT* l,
         SQLLEN* num),
        (s, c, f, v, n, l, num))
FORWARD(SQLColumnPrivileges, NAMES4, NAMES4_ARGS)
FORWARD(SQLColumns, NAMES4, NAMES4_ARGS)
FORWARD(SQLConnect,
        (SQLHDBC d, SQLCHAR* dsn, SQLSMALLINT dl, SQLCHAR* u, SQLSMALLINT ul, SQLCHAR* p,
         SQLSMALLINT pl),
        (d, dsn, dl, u, ul, p, pl))
FORWARD(SQLCopyDesc, (SQLHDESC a, SQLHDESC b), (a, b))
FORWARD(SQLDescribeCol,
        (SQLHSTMT s, SQLUSMALLINT c, SQLCHAR* n, SQLSMALLINT nl, SQLSMALLINT* l, SQLSMALLINT* t,
         SQLULEN* sz, SQLSMALLINT* d, SQLSMALLINT* nul),
        (s, c, n, nl, l, t, sz, d, nul))
FORWARD(SQLDescribeParam,
        (SQLHSTMT s, SQLUSMALLINT p, SQLSMALLINT* t, SQLULEN* sz, SQLSMALLINT* d, SQLSMALLINT* nul),
        (s, p, t, sz, d, nul))
FORWARD(SQLDisconnect, (SQLHDBC d), (d))
FORWARD(SQLDriverConnect,
        (SQLHDBC d, SQLHWND w, SQLCHAR* in, SQLSMALLINT il, SQLCHAR* out, SQLSMALLINT ol,
         SQLSMALLINT* l, SQLUSMALLINT c),
        (d, w, in, il, out, ol, l, c))
FORWARD(SQLEndTran, (SQLSMALLINT t, SQLHANDLE h, SQLSMALLINT c), (t, h, c))
FORWARD(SQLExtendedFetch, (SQLHSTMT s, SQLUSMALLINT o, SQLLEN off, SQLULEN* n, SQLUSMALLINT* st),
        (s, o, off, n, st))
FORWARD(SQLFetch, (SQLHSTMT s), (s))
FORWARD(SQLFetchScroll, (SQLHSTMT s, SQLSMALLINT o, SQLLEN off), (s, o, off))
FORWARD(SQLForeignKeys,
        (SQLHSTMT s, SQLCHAR* pc, SQLSMALLINT pcl, SQLCHAR* ps, SQLSMALLINT psl, SQLCHAR* pt,
         SQLSMALLINT ptl, SQLCHAR* fc, SQLSMALLINT fcl, SQLCHAR* fs, SQLSMALLINT fsl, SQLCHAR* ft,
         SQLSMALLINT ftl),
        (s, pc, pcl, ps, psl, pt, ptl, fc, fcl, fs, fsl, ft, ftl))
FORWARD(SQLGetConnectAttr, (SQLHDBC d, SQLINTEGER a, SQLPOINTER v, SQLINTEGER n, SQLINTEGER* l),
        (d, a, v, n, l))
FORWARD(SQLGetCursorName, (SQLHSTMT s, SQLCHAR* n, SQLSMALLINT nl, SQLSMALLINT* l), (s, n, nl, l))
FORWARD(SQLGetData, (SQLHSTMT s, SQLUSMALLINT c, SQLSMALLINT t, SQLPOINTER v, SQLLEN n, SQLLEN* i),
        (s, c, t, v, n, i))
FORWARD(SQLGetDescField,
        (SQLHDESC h, SQLSMALLINT r, SQLSMALLINT f, SQLPOINTER v, SQLINTEGER n, SQLINTEGER* l),
        (h, r, f, v, n, l))
FORWARD(SQLGetDescRec,
        (SQLHDESC h, SQLSMALLINT r, SQLCHAR* n, SQLSMALLINT nl, SQLSMALLINT* l, SQLSMALLINT* t,
         SQLSMALLINT* st, SQLLEN* len, SQLSMALLINT* p, SQLSMALLINT* sc, SQLSMALLINT* nul),
        (h, r, n, nl, l, t, st, len, p, sc, nul))
FORWARD(SQLGetEnvAttr, (SQLHENV e, SQLINTEGER a, SQLPOINTER v, SQLINTEGER n, SQLINTEGER* l),
        (e, a, v, n, l))
FORWARD(SQLGetStmtAttr, (SQLHSTMT s, SQLINTEGER a, SQLPOINTER v, SQLINTEGER n, SQLINTEGER* l),
        (s, a, v, n, l))
FORWARD(SQLGetTypeInfo, (SQLHSTMT s, SQLSMALLINT t), (s, t))
FORWARD(SQLMoreResults, (SQLHSTMT s), (s))
FORWARD(SQLNativeSql,
        (SQLHDBC d, SQLCHAR* in, SQLINTEGER il, SQLCHAR* out, SQLINTEGER ol, SQLINTEGER* l),
        (d, in, il, out, ol, l))
FORWARD(SQLNumParams, (SQLHSTMT s, SQLSMALLINT* n), (s, n))
FORWARD(SQLNumResultCols, (SQLHSTMT s, SQLSMALLINT* n), (s, n))
FORWARD(SQLParamData, (SQLHSTMT s, SQLPOINTER* v), (s, v))
FORWARD(SQLPrimaryKeys, NAMES3, NAMES3_ARGS)
FORWARD(SQLProcedureColumns, NAMES4, NAMES4_ARGS)
FORWARD(SQLProcedures, NAMES3, NAMES3_ARGS)
FORWARD(SQLPutData, (SQLHSTMT s, SQLPOINTER v, SQLLEN n), (s, v, n))
FORWARD(SQLRowCount, (SQLHSTMT s, SQLLEN* n), (s, n))
FORWARD(SQLSetConnectAttr, (SQLHDBC d, SQLINTEGER a, SQLPOINTER v, SQLINTEGER n), (d, a, v, n))
FORWARD(SQLSetCursorName, (SQLHSTMT s, SQLCHAR* n, SQLSMALLINT nl), (s, n, nl))
FORWARD(SQLSetDescField, (SQLHDESC h, SQLSMALLINT r, SQLSMALLINT f, SQLPOINTER v, SQLINTEGER n),
        (h, r, f, v, n))
FORWARD(SQLSetDescRec,
        (SQLHDESC h, SQLSMALLINT r, SQLSMALLINT t, SQLSMALLINT st, SQLLEN len, SQLSMALLINT p,
         SQLSMALLINT sc, SQLPOINTER v, SQLLEN* l, SQLLEN* i),
        (h, r, t, st, len, p, sc, v, l, i))
FORWARD(SQLSetEnvAttr, (SQLHENV e, SQLINTEGER a, SQLPOINTER v, SQLINTEGER n), (e, a, v, n))
FORWARD(SQLSetPos, (SQLHSTMT s, SQLSETPOSIROW r, SQLUSMALLINT o, SQLUSMALLINT l), (s, r, o, l))
FORWARD(SQLSpecialColumns,
        (SQLHSTMT s, SQLUSMALLINT id, SQLCHAR* c, SQLSMALLINT cl, SQLCHAR* sc, SQLSMALLINT sl,
         SQLCHAR* t, SQLSMALLINT tl, SQLUSMALLINT scope, SQLUSMALLINT nul),
        (s, id, c, cl, sc, sl, t, tl, scope, nul))
FORWARD(SQLStatistics,
        (SQLHSTMT s, SQLCHAR* c, SQLSMALLINT cl, SQLCHAR* sc, SQLSMALLINT sl, SQLCHAR* t,
         SQLSMALLINT tl, SQLUSMALLINT u, SQLUSMALLINT r),
        (s, c, cl, sc, sl, t, tl, u, r))
FORWARD(SQLTablePrivileges, NAMES3, NAMES3_ARGS)
FORWARD(SQLTables, NAMES4, NAMES4_ARGS)

SHIM_EXPORT SQLRETURN SQLBindParameter(SQLHSTMT stmt, SQLUSMALLINT ordinal, SQLSMALLINT io,
                                       SQLSMALLINT cType, SQLSMALLINT sqlType, SQLULEN size,
                                       SQLSMALLINT digits, SQLPOINTER value, SQLLEN length,
                                       SQLLEN* indicator) {
  static auto fn =
      real<SQLRETURN (*)(SQLHSTMT, SQLUSMALLINT, SQLSMALLINT, SQLSMALLINT, SQLSMALLINT, SQLULEN,
                         SQLSMALLINT, SQLPOINTER, SQLLEN, SQLLEN*)>("SQLBindParameter");
  logLine("KT_ORASHIM_BINDLOG", std::to_string(ordinal) + " " + std::to_string(cType) + " " +
                                    std::to_string(sqlType) + " " + std::to_string(size) + " " +
                                    std::to_string(digits));
  return fn ? fn(stmt, ordinal, io, cType, sqlType, size, digits, value, length, indicator)
            : SQL_ERROR;
}

SHIM_EXPORT SQLRETURN SQLSetStmtAttr(SQLHSTMT stmt, SQLINTEGER attribute, SQLPOINTER value,
                                     SQLINTEGER length) {
  static auto fn =
      real<SQLRETURN (*)(SQLHSTMT, SQLINTEGER, SQLPOINTER, SQLINTEGER)>("SQLSetStmtAttr");
  const auto number = std::to_string(reinterpret_cast<SQLULEN>(value));
  if (attribute == SQL_ATTR_QUERY_TIMEOUT) logLine("KT_ORASHIM_ATTRLOG", "timeout " + number);
  if (attribute == SQL_ATTR_CONCURRENCY) logLine("KT_ORASHIM_ATTRLOG", "concurrency " + number);
  return fn ? fn(stmt, attribute, value, length) : SQL_ERROR;
}

SHIM_EXPORT SQLRETURN SQLFreeHandle(SQLSMALLINT type, SQLHANDLE handle) {
  static auto fn = real<SQLRETURN (*)(SQLSMALLINT, SQLHANDLE)>("SQLFreeHandle");
  if (type == SQL_HANDLE_STMT) {
    forget(handle);
    std::lock_guard<std::mutex> guard(lock);
    preparedMarker.erase(handle);
  }
  return fn ? fn(type, handle) : SQL_ERROR;
}

SHIM_EXPORT SQLRETURN SQLFreeStmt(SQLHSTMT stmt, SQLUSMALLINT option) {
  static auto fn = real<SQLRETURN (*)(SQLHSTMT, SQLUSMALLINT)>("SQLFreeStmt");
  forget(stmt);
  return fn ? fn(stmt, option) : SQL_ERROR;
}

SHIM_EXPORT SQLRETURN SQLPrepare(SQLHSTMT stmt, SQLCHAR* text, SQLINTEGER length) {
  static auto fn = real<SQLRETURN (*)(SQLHSTMT, SQLCHAR*, SQLINTEGER)>("SQLPrepare");
  std::string sql = statementText(text, length);
  logLine("KT_ORASHIM_LOG", sql);
  forget(stmt);
  {
    std::lock_guard<std::mutex> guard(lock);
    preparedMarker[stmt] = markerIn(sql);
  }
  std::string sent = rewritten(sql);
  return fn ? fn(stmt, reinterpret_cast<SQLCHAR*>(sent.data()),
                 static_cast<SQLINTEGER>(sent.size()))
            : SQL_ERROR;
}

SHIM_EXPORT SQLRETURN SQLExecute(SQLHSTMT stmt) {
  static auto fn = real<SQLRETURN (*)(SQLHSTMT)>("SQLExecute");
  forget(stmt);
  Marker marker;
  {
    std::lock_guard<std::mutex> guard(lock);
    if (auto it = preparedMarker.find(stmt); it != preparedMarker.end()) marker = it->second;
  }
  return afterExecute(stmt, fn ? fn(stmt) : SQL_ERROR, marker);
}

SHIM_EXPORT SQLRETURN SQLExecDirect(SQLHSTMT stmt, SQLCHAR* text, SQLINTEGER length) {
  static auto fn = real<SQLRETURN (*)(SQLHSTMT, SQLCHAR*, SQLINTEGER)>("SQLExecDirect");
  std::string sql = statementText(text, length);
  logLine("KT_ORASHIM_LOG", sql);
  forget(stmt);
  std::string sent = rewritten(sql);
  return afterExecute(
      stmt,
      fn ? fn(stmt, reinterpret_cast<SQLCHAR*>(sent.data()), static_cast<SQLINTEGER>(sent.size()))
         : SQL_ERROR,
      markerIn(sql));
}

SHIM_EXPORT SQLRETURN SQLGetInfo(SQLHDBC dbc, SQLUSMALLINT item, SQLPOINTER value, SQLSMALLINT size,
                                 SQLSMALLINT* length) {
  static auto fn =
      real<SQLRETURN (*)(SQLHDBC, SQLUSMALLINT, SQLPOINTER, SQLSMALLINT, SQLSMALLINT*)>(
          "SQLGetInfo");
  auto answer = [&](const char* variable, const char* fallback) {
    const char* text = std::getenv(variable);
    return putText(text ? text : fallback, static_cast<SQLCHAR*>(value), size, length);
  };
  if (item == SQL_DRIVER_NAME) return answer("KT_ORASHIM_DRIVER_NAME", "SQORA32.DLL");
  if (item == SQL_DRIVER_VER) return answer("KT_ORASHIM_DRIVER_VER", "10.02.0001");
  if (item == SQL_DBMS_NAME) return answer("KT_ORASHIM_DBMS_NAME", "Oracle");
  return fn ? fn(dbc, item, value, size, length) : SQL_ERROR;
}

SHIM_EXPORT SQLRETURN SQLGetDiagRec(SQLSMALLINT type, SQLHANDLE handle, SQLSMALLINT record,
                                    SQLCHAR* state, SQLINTEGER* native, SQLCHAR* message,
                                    SQLSMALLINT size, SQLSMALLINT* length) {
  static auto fn = real<SQLRETURN (*)(SQLSMALLINT, SQLHANDLE, SQLSMALLINT, SQLCHAR*, SQLINTEGER*,
                                      SQLCHAR*, SQLSMALLINT, SQLSMALLINT*)>("SQLGetDiagRec");
  Marker owed;
  if (!owedDiag(type, handle, &owed))
    return fn ? fn(type, handle, record, state, native, message, size, length) : SQL_ERROR;
  if (record != 1) return SQL_NO_DATA;
  if (state) std::memcpy(state, "01000", 6);
  if (native) *native = owed.native;
  return putText(owedMessage(owed), message, size, length);
}

SHIM_EXPORT SQLRETURN SQLGetDiagField(SQLSMALLINT type, SQLHANDLE handle, SQLSMALLINT record,
                                      SQLSMALLINT field, SQLPOINTER value, SQLSMALLINT size,
                                      SQLSMALLINT* length) {
  static auto fn = real<SQLRETURN (*)(SQLSMALLINT, SQLHANDLE, SQLSMALLINT, SQLSMALLINT, SQLPOINTER,
                                      SQLSMALLINT, SQLSMALLINT*)>("SQLGetDiagField");
  Marker owed;
  if (!owedDiag(type, handle, &owed))
    return fn ? fn(type, handle, record, field, value, size, length) : SQL_ERROR;
  auto* text = static_cast<SQLCHAR*>(value);
  switch (field) {
    case SQL_DIAG_NUMBER:
      *static_cast<SQLINTEGER*>(value) = 1;
      return SQL_SUCCESS;
    case SQL_DIAG_RETURNCODE:
      *static_cast<SQLRETURN*>(value) = SQL_SUCCESS_WITH_INFO;
      return SQL_SUCCESS;
    case SQL_DIAG_CURSOR_ROW_COUNT:
    case SQL_DIAG_DYNAMIC_FUNCTION:
    case SQL_DIAG_DYNAMIC_FUNCTION_CODE:
    case SQL_DIAG_ROW_COUNT:
      return fn ? fn(type, handle, record, field, value, size, length) : SQL_ERROR;
  }
  if (record != 1) return SQL_NO_DATA;
  switch (field) {
    case SQL_DIAG_SQLSTATE:
      return putText("01000", text, size, length);
    case SQL_DIAG_NATIVE:
      *static_cast<SQLINTEGER*>(value) = owed.native;
      return SQL_SUCCESS;
    case SQL_DIAG_MESSAGE_TEXT:
      return putText(owedMessage(owed), text, size, length);
    case SQL_DIAG_CLASS_ORIGIN:
    case SQL_DIAG_SUBCLASS_ORIGIN:
      return putText("ODBC 3.0", text, size, length);
    case SQL_DIAG_CONNECTION_NAME:
    case SQL_DIAG_SERVER_NAME:
      return putText("", text, size, length);
    case SQL_DIAG_ROW_NUMBER:
      *static_cast<SQLLEN*>(value) = SQL_ROW_NUMBER_UNKNOWN;
      return SQL_SUCCESS;
    case SQL_DIAG_COLUMN_NUMBER:
      *static_cast<SQLINTEGER*>(value) = SQL_COLUMN_NUMBER_UNKNOWN;
      return SQL_SUCCESS;
  }
  return SQL_ERROR;
}
