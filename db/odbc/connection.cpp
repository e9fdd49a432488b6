/*
 * Opens one ODBC connection from a list of client properties and then runs transactions, attribute
 * queries and table tests on it. Connect allocates the handle, gathers the properties, connects,
 * recognises the driver and last makes the internal statement that the table test reuses. A bad
 * property is only reported and marked, while a failed ODBC step that matters goes through
 * ktdRaise, after which the code relies on not coming back. Whether a transaction is open is not
 * stored here but read from the driver's autocommit attribute. Execution and cancel meet in
 * executing_, guarded by two locks.
 */
#include "connection.h"

#include <sqlext.h>

#include <cctype>
#include <cstring>

#include "codepage/cpgansi.h"
#include "command.h"
#include "driverid.h"
#include "environment.h"
#include "moduletrace.h"
#include "odbcdiag.h"
#include "secrettext.h"

struct KTDConnectionO::Texts {
  SecretText dsn, user, password, connectString;
};

KTDConnectionO::KTDConnectionO(KTDEnvironmentO* env) : KTDConBase(env) {}

// Releases in the reverse order of Connect: statement, session, handle. A failed disconnect is
// reported but not raised, and the handle is freed all the same. Each step tests its own member,
// so an object whose Connect stopped half way is released as far as it got.
KTDConnectionO::~KTDConnectionO() {
  if (!hdbc_) return;
  if (internalStmt_) {
    SQLFreeStmt(internalStmt_, SQL_CLOSE);
    SQLFreeHandle(SQL_HANDLE_STMT, internalStmt_);
  }
  if (connected_ && !SQL_SUCCEEDED(SQLDisconnect(hdbc_))) {
    KTDErrBase err = ktdTraced(this, KTDErrKind::GeneralFault, kSource, __LINE__);
    odbcReportDiag(SQL_HANDLE_DBC, hdbc_, &err);
  }
  SQLFreeHandle(SQL_HANDLE_DBC, hdbc_);
}

int32_t KTDConnectionO::ReportError(KTDErrBase* err) {
  // The qualified call bypasses virtual dispatch; a plain ReportError would enter this override
  // again. The kept records go out before the handle's present diagnostics and are then cleared,
  // so they are reported once.
  for (KTDErrBase& rec : pendingDiag_) KTDHndBase::ReportError(&rec);
  pendingDiag_.clear();
  return odbcReportDiag(SQL_HANDLE_DBC, hdbc_, err);
}

// Reports without raising, so Connect goes on to the next property; the failed mark tells the
// client which one was refused.
void KTDConnectionO::reportInvalid(KTDErrKind kind, int line) {
  KTDErrBase err = ktdTraced(this, kind, kSource, line);
  ReportError(&err);
}

// ---- Connect -------------------------------------------------------------

void KTDConnectionO::Connect(int32_t count, tagKTDPROPERTY* props) {
  auto* env = static_cast<KTDEnvironmentO*>(environment());
  if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_DBC, env->henv(), &hdbc_))) {
    hdbc_ = nullptr;
    ktdRaise(this, KTDErrKind::ResourceError, kSource, __LINE__);
  }
  Texts texts;
  // Runs before connecting, because the login timeout must be set on the handle first and the
  // texts may come in any order.
  for (int32_t i = 0; i < count; ++i) applyProperty(props[i], texts);
  connectDriver(texts);
  identifyDriver();
  if (isOracle_) {
    SQLCHAR version[256] = {};
    SQLGetInfo(hdbc_, SQL_DRIVER_VER, version, sizeof version, nullptr);
    if (!CheckDriverVersion(reinterpret_cast<char*>(version)))
      ktdRaise(this, KTDErrKind::DriverVersion, kSource, __LINE__);
  }
  if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, hdbc_, &internalStmt_))) {
    internalStmt_ = nullptr;
    ktdRaise(this, KTDErrKind::ResourceError, kSource, __LINE__);
  }
  hasWideChar_ = SQL_SUCCEEDED(SQLGetTypeInfo(internalStmt_, SQL_WCHAR));
  // SQLGetTypeInfo leaves a result set open; the statement must be closed before it can run
  // anything else.
  SQLFreeStmt(internalStmt_, SQL_CLOSE);
  if (isOracle_) prepareOracleSession();
}

void KTDConnectionO::takeText(tagKTDPROPERTY& prop, SecretText& text) {
  // A defaulted text counts as handled and stays not given, which later decides between the two
  // ways to connect.
  if (prop.mode == KTDMODE_DEFAULT) {
    prop.failed = 0;
    return;
  }
  if (prop.valueType != KTDLPSTR || !prop.value)
    return reportInvalid(KTDErrKind::InvalidRequired, __LINE__);
  // The suite's texts are OEM; the driver manager takes the ANSI page.
  text.assign(static_cast<const char*>(prop.value));
  cpgOemToCharBuf(text.data(), text.data(), text.size());
  prop.failed = 0;
}

void KTDConnectionO::applyProperty(tagKTDPROPERTY& prop, Texts& texts) {
  // Marked failed in advance, so each path that does not clear the mark, unknown ids included,
  // leaves the property refused.
  prop.failed = 1;
  switch (prop.id) {
    case KTDPROP_DSN:
      return takeText(prop, texts.dsn);
    case KTDPROP_USER:
      return takeText(prop, texts.user);
    case KTDPROP_PASSWORD:
      return takeText(prop, texts.password);
    case KTDPROP_CONNECT_STRING:
      return takeText(prop, texts.connectString);
    case KTDPROP_LOGIN_TIMEOUT: {
      // A defaulted timeout is still sent, as 10 seconds. Otherwise the word itself is the number:
      // a KTDLONG of 30 gives 30 seconds, and a negative one is refused before the cast could turn
      // it into a huge unsigned value.
      SQLULEN seconds = 10;
      if (prop.mode != KTDMODE_DEFAULT) {
        // The seconds stand in the value word itself.
        auto word = reinterpret_cast<intptr_t>(prop.value);
        if (prop.valueType != KTDLONG || word < 0)
          return reportInvalid(KTDErrKind::InvalidRequired, __LINE__);
        seconds = static_cast<SQLULEN>(word);
      }
      if (SQL_SUCCEEDED(SQLSetConnectAttr(hdbc_, SQL_ATTR_LOGIN_TIMEOUT,
                                          reinterpret_cast<SQLPOINTER>(seconds), 0))) {
        prop.failed = 0;
        return;
      }
      return reportInvalid(
          prop.mode == KTDMODE_REQUIRED ? KTDErrKind::InvalidRequired : KTDErrKind::InvalidOptional,
          __LINE__);
    }
    default:
      return reportInvalid(KTDErrKind::InvalidRequired, __LINE__);
  }
}

namespace {

SQLCHAR* odbcText(SecretText& text) { return reinterpret_cast<SQLCHAR*>(text.data()); }
SQLSMALLINT odbcLength(const SecretText& text) { return text.given() ? SQL_NTS : 0; }

}  // namespace

// A given connection string takes precedence; data source, user and password are then ignored.
// SQL_DRIVER_NOPROMPT keeps the driver manager from opening a dialog, so an incomplete string
// fails instead.
void KTDConnectionO::connectDriver(Texts& texts) {
  SQLRETURN rc;
  if (texts.connectString.given()) {
    // The out-string repeats the password: it is kept only for the call.
    SecretText out;
    out.reserve(1024);
    SQLSMALLINT outLength = 0;
    rc = SQLDriverConnect(hdbc_, nullptr, odbcText(texts.connectString), SQL_NTS, odbcText(out),
                          static_cast<SQLSMALLINT>(out.size()), &outLength, SQL_DRIVER_NOPROMPT);
  } else {
    rc = SQLConnect(hdbc_, odbcText(texts.dsn), odbcLength(texts.dsn), odbcText(texts.user),
                    odbcLength(texts.user), odbcText(texts.password), odbcLength(texts.password));
  }
  if (rc != SQL_SUCCESS && rc != SQL_SUCCESS_WITH_INFO)
    ktdRaise(this, KTDErrKind::GeneralFault, kSource, __LINE__);
  // Set only after success, since the destructor disconnects by this flag.
  connected_ = true;
}

void KTDConnectionO::identifyDriver() {
  SQLCHAR name[256] = {};
  SQLGetInfo(hdbc_, SQL_DRIVER_NAME, name, sizeof name, nullptr);
  KTDDriverFlags f = odbcDriverFlags(reinterpret_cast<char*>(name));
  isJet_ = f.isJet;
  isW3_ = f.isW3;
  isOracle_ = f.isOracle;
  isSqlServer_ = f.isSqlServer;
}

// ---- Transactions ----------------------------------------------------------

bool KTDConnectionO::autocommitOn() {
  // Starts at zero because the attribute is a 32-bit value: the driver may fill only half of a
  // 64-bit SQLULEN.
  SQLULEN mode = 0;
  if (!SQL_SUCCEEDED(SQLGetConnectAttr(hdbc_, SQL_ATTR_AUTOCOMMIT, &mode, 0, nullptr)))
    ktdRaise(this, KTDErrKind::GeneralFault, kSource, __LINE__);
  return mode != SQL_AUTOCOMMIT_OFF;
}

// ODBC has no begin call: with autocommit off, the next statement opens the transaction. Finding
// autocommit already off means one is running, so transactions do not nest.
void KTDConnectionO::BeginTrans() {
  if (!autocommitOn()) ktdRaise(this, KTDErrKind::JustInTrans, kSource, __LINE__);
  if (!SQL_SUCCEEDED(SQLSetConnectAttr(hdbc_, SQL_ATTR_AUTOCOMMIT,
                                       reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0)))
    ktdRaise(this, KTDErrKind::GeneralFault, kSource, __LINE__);
}

// Commit and rollback share this path, and both end with autocommit on again, which is what lets
// the next BeginTrans through. If both the requested end and the rescue rollback fail, autocommit
// stays off and the connection still counts as in a transaction.
void KTDConnectionO::endTransaction(SQLSMALLINT completion) {
  if (autocommitOn()) ktdRaise(this, KTDErrKind::NotInTrans, kSource, __LINE__);
  const auto autocommit = reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON);
  if (!SQL_SUCCEEDED(SQLEndTran(SQL_HANDLE_DBC, hdbc_, completion))) {
    // Leaving manual-commit mode on would make the caller's later writes
    // vanish at disconnect: undo the transaction and return to autocommit.
    // Switching autocommit on commits what is open, so that happens only
    // after a rollback that went through.
    pendingDiag_ = odbcCollectDiag(SQL_HANDLE_DBC, hdbc_, this);
    if (SQL_SUCCEEDED(SQLEndTran(SQL_HANDLE_DBC, hdbc_, SQL_ROLLBACK)))
      SQLSetConnectAttr(hdbc_, SQL_ATTR_AUTOCOMMIT, autocommit, 0);
    ktdRaise(this, KTDErrKind::GeneralFault, kSource, __LINE__);
  }
  if (!SQL_SUCCEEDED(SQLSetConnectAttr(hdbc_, SQL_ATTR_AUTOCOMMIT, autocommit, 0)))
    ktdRaise(this, KTDErrKind::GeneralFault, kSource, __LINE__);
}

void KTDConnectionO::CommitTrans() { endTransaction(SQL_COMMIT); }
void KTDConnectionO::RollbackTrans() { endTransaction(SQL_ROLLBACK); }

// ---- Attributes and table test ---------------------------------------------

void KTDConnectionO::SetAttribute(int32_t id, int32_t, void* value) {
  // Other ids are ignored without an error.
  if (id != KTDPROP_ENLIST_DTC) return;
  // 1207 enlists a SQL Server connection in a distributed transaction.
  if (!SQL_SUCCEEDED(SQLSetConnectOption(hdbc_, 1207, reinterpret_cast<SQLULEN>(value))))
    ktdRaise(this, KTDErrKind::GeneralFault, kSource, __LINE__);
}

// The caller's buffer must fit the id: 1024 bytes for the DBMS name, as that size is assumed, and
// a pointer-sized word for a handle. Handles stay owned by their objects and must not be freed by
// the caller. An unknown id leaves the output untouched.
void KTDConnectionO::GetAttribute(int32_t id, int32_t, void* out) {
  auto handleOut = [&](void* handle) {
    if (!out) ktdRaise(this, KTDErrKind::InvalidRequired, kSource, __LINE__);
    *static_cast<intptr_t*>(out) = reinterpret_cast<intptr_t>(handle);
  };
  switch (id) {
    case KTDPROP_DBMS_NAME:
      if (!out || !SQL_SUCCEEDED(SQLGetInfo(hdbc_, SQL_DBMS_NAME, out, 1024, nullptr)))
        ktdRaise(this, KTDErrKind::GeneralFault, kSource, __LINE__);
      return;
    case KTDPROP_ODBC_HDBC:
      return handleOut(hdbc_);
    case KTDPROP_ODBC_HSTMT:
      return handleOut(internalStmt_);
    case KTDPROP_ODBC_HENV:
      return handleOut(static_cast<KTDEnvironmentO*>(environment())->henv());
    default:
      return;
  }
}

namespace {

// Compares without regard to case. The loop stops at the shorter end, and the last test then
// demands that both ended: "Orders" equals "ORDERS", but "ORDER" against "ORDERS" compares a
// terminator with 'S' and fails. The casts are needed because tolower is undefined for negative
// char values.
bool sameName(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b)
    if (std::tolower(static_cast<unsigned char>(*a)) !=
        std::tolower(static_cast<unsigned char>(*b)))
      return false;
  return *a == *b;
}

}  // namespace

// Oracle is asked for the user's own tables with an exact, case-sensitive match. Other drivers get
// SQLTables without catalogue, schema or type limits, so a view or another schema's table of that
// name counts too.
void KTDConnectionO::TestTable(const char* name, int32_t* found) {
  *found = 0;
  if (!name) ktdRaise(this, KTDErrKind::InvalidRequired, kSource, __LINE__);
  auto* text = reinterpret_cast<SQLCHAR*>(const_cast<char*>(name));
  SQLRETURN rc;
  SQLLEN nameLength = SQL_NTS;
  if (isOracle_) {
    // The name travels as a parameter, never inside the statement text.
    rc = SQLBindParameter(internalStmt_, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR,
                          std::strlen(name) + 1, 0, text, 0, &nameLength);
    if (SQL_SUCCEEDED(rc))
      rc = SQLExecDirect(internalStmt_,
                         reinterpret_cast<SQLCHAR*>(const_cast<char*>(
                             "select table_name from user_tables where table_name = ?")),
                         SQL_NTS);
  } else {
    rc = SQLTables(internalStmt_, nullptr, 0, nullptr, 0, text, SQL_NTS, nullptr, 0);
  }
  if (!SQL_SUCCEEDED(rc)) {
    SQLFreeStmt(internalStmt_, SQL_RESET_PARAMS);
    ktdRaise(this, KTDErrKind::GeneralFault, kSource, __LINE__);
  }
  // The catalogue takes the name as a pattern in which '_' and '%' match
  // any character; only a table of that very name counts.
  char row[512];
  SQLLEN rowLength = 0;
  // The Oracle query selects one column; in a SQLTables result the table name is the third.
  const SQLUSMALLINT column = isOracle_ ? 1 : 3;
  while (!*found && SQL_SUCCEEDED(SQLFetch(internalStmt_)))
    if (SQL_SUCCEEDED(SQLGetData(internalStmt_, column, SQL_C_CHAR, row, sizeof row, &rowLength)) &&
        rowLength >= 0 && sameName(row, name))
      *found = 1;
  SQLFreeStmt(internalStmt_, SQL_CLOSE);
  // The binding points at the local nameLength and the caller's name, so it must be dropped before
  // returning.
  SQLFreeStmt(internalStmt_, SQL_RESET_PARAMS);
}

// ---- Cancel ------------------------------------------------------------------

void KTDConnectionO::SetExecuting(SQLHSTMT stmt) {
  if (stmt) {
    execLock_.lock();
    std::lock_guard<std::mutex> guard(guardLock_);
    executing_ = stmt;
  } else {
    {
      std::lock_guard<std::mutex> guard(guardLock_);
      executing_ = nullptr;
    }
    execLock_.unlock();
  }
}

// Holding guardLock_ during SQLCancel makes SetExecuting(nullptr) wait, so the executing thread
// cannot move on and free the statement meanwhile. The error is raised after the lock is released.
// With nothing executing the call succeeds.
void KTDConnectionO::Cancel() {
  bool failed = false;
  {
    std::lock_guard<std::mutex> guard(guardLock_);
    if (executing_) failed = !SQL_SUCCEEDED(SQLCancel(executing_));
  }
  if (failed) ktdRaise(this, KTDErrKind::GeneralFault, kSource, __LINE__);
}

KTDCmdBase* KTDConnectionO::CreateCommand() { return new KTDCommandO(this); }
