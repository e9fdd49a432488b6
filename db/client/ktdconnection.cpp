// CKtdConnection: connection texts, opening through "IKTCon", transactions
// and the queries on an open connection.
#include "ktdconnection.h"

#include <cstring>

#include "ktdconntext.h"
#include "ktdenvironment.h"

namespace {

// Keeps the texts and module handle of a database connection and passes transactions, lookups and
// cancelling on to the module's function table. The text setters work only while the connection is
// closed; makeopen() opens the environment, fetches the table and creates the handle from property
// records built out of the texts. Module results go through check() to the environment, which
// holds the error list and throws. A handle is freed in close() only by the object that created
// it.
void replaceSecret(std::string& member, std::string value) {
  ktdWipe(member);
  member = std::move(value);
}

std::string textOrEmpty(const char* text) { return text ? text : ""; }

// The record points into text instead of copying it, so the string must not change before the
// module call returns.
tagKTDPROPERTY textProperty(KTDPropId_t id, std::string& text) {
  return {id, KTDMODE_REQUIRED, 0, {}, KTDLPSTR, text.data()};
}

}  // namespace

CKtdConnection::CKtdConnection() = default;

// The text is parsed first, so a given user or password replaces the parsed one and null keeps it:
// "dsn=a;user id=b" with user "c" ends with user c.
CKtdConnection::CKtdConnection(CKtdEnvironment& env, const char* conString, const char* user,
                               const char* password, int32_t timeout)
    : CKtdBase(&env), m_timeout(timeout) {
  setConString(conString);
  if (user) setUser(user);
  if (password) setPassword(password);
}

// The environment must already have its module loaded, or GetDriverInterface() throws.
CKtdConnection::CKtdConnection(CKtdEnvironment& env, KTDHCN__* handle) {
  m_owner = &env;
  m_intf = static_cast<const tagIKTCon*>(env.GetDriverInterface("IKTCon"));
  m_handle = handle;
  m_opened = true;
  m_ownsHandle = false;
}

// The transaction flag is a snapshot: a later beginTrans() or commitTrans() on one object does not
// change isInTrans() of the other.
CKtdConnection::CKtdConnection(const CKtdConnection& other)
    : CKtdBase(other),
      m_conString(other.m_conString),
      m_user(other.m_user),
      m_password(other.m_password),
      m_customConString(other.m_customConString),
      m_timeout(other.m_timeout),
      m_state(other.m_state),
      m_ownsHandle(false),
      m_inTrans(other.m_inTrans) {}

CKtdConnection& CKtdConnection::operator=(const CKtdConnection& other) {
  if (this != &other) {
    // Closing comes first, because a handle owned here could not be freed once the other's has
    // replaced it. Without the self test this would clear the source as well.
    close();
    CKtdBase::operator=(other);
    replaceSecret(m_conString, other.m_conString);
    m_user = other.m_user;
    replaceSecret(m_password, other.m_password);
    replaceSecret(m_customConString, other.m_customConString);
    m_timeout = other.m_timeout;
    m_state = other.m_state;
    m_ownsHandle = false;
    m_inTrans = other.m_inTrans;
  }
  return *this;
}

CKtdConnection::~CKtdConnection() {
  close();
  wipeTexts();
}

void CKtdConnection::wipeTexts() {
  ktdWipe(m_conString);
  ktdWipe(m_password);
  ktdWipe(m_customConString);
}

void CKtdConnection::check(int32_t result) const {
  m_owner->check(result, XKtdError::srcConnection);
}

void CKtdConnection::refuseWhileOpen() const {
  if (m_opened)
    throw XKtdError(XKtdError::srcConnection, "Property is read-only while object is opened. ",
                    this, false);
}

void CKtdConnection::requireOpen() const {
  if (!m_opened) throw XKtdError(XKtdError::srcConnection, "Object is not opened.", this, false);
}

void CKtdConnection::makeopen() {
  if (m_opened) return;
  if (!m_owner) throw XKtdError(XKtdError::srcConnection, "Invalid environment. ", this, false);
  m_owner->open();
  m_intf = static_cast<const tagIKTCon*>(m_owner->GetDriverInterface("IKTCon"));

  tagKTDPROPERTY props[3];
  int32_t count = 0;
  if (!m_customConString.empty()) {
    props[count++] = textProperty(KTDPROP_CONNECT_STRING, m_customConString);
  } else {
    if (m_conString.empty())
      throw XKtdError(XKtdError::srcConnection, "Connection string is not specified", this, false);
    props[count++] = textProperty(KTDPROP_DSN, m_conString);
    if (!m_user.empty()) props[count++] = textProperty(KTDPROP_USER, m_user);
    if (!m_password.empty()) props[count++] = textProperty(KTDPROP_PASSWORD, m_password);
  }
  // A failed create throws before the two flags are set, so the connection stays closed and open()
  // can be tried again.
  check(m_intf->KTDCon_Create(m_owner->GetHandle(), &m_handle, count, props));
  m_ownsHandle = true;
  m_opened = true;
}

void CKtdConnection::close() {
  // After a first close() handle and table are null, so a second call, such as the destructor's,
  // frees nothing.
  if (m_intf && m_handle && m_ownsHandle) {
    try {
      check(m_intf->KTDCon_Free(m_handle));
    } catch (...) {
      // Closing goes on: the handle is gone for this object either way.
    }
  }
  m_handle = nullptr;
  m_intf = nullptr;
  m_opened = false;
}

void CKtdConnection::beginTrans() {
  requireOpen();
  check(m_intf->KTDCon_BeginTrans(m_handle));
  m_inTrans = true;
}

// The flag is cleared before the call: after a failed commit or rollback
// the module has ended the transaction and gone back to autocommit.
void CKtdConnection::commitTrans() {
  requireOpen();
  m_inTrans = false;
  check(m_intf->KTDCon_CommitTrans(m_handle));
}

void CKtdConnection::rollbackTrans() {
  requireOpen();
  m_inTrans = false;
  check(m_intf->KTDCon_RollbackTrans(m_handle));
}

bool CKtdConnection::TestTable(const char* table) {
  requireOpen();
  int32_t found = 0;
  check(m_intf->KTDCon_TestTable(m_handle, table, &found));
  return found != 0;
}

std::string CKtdConnection::getDbmsName() {
  requireOpen();
  char name[1024] = {};
  check(m_intf->KTDCon_GetAttribute(m_handle, KTDPROP_DBMS_NAME, KTDLPSTR, name));
  // strnlen() bounds the read at 1024 bytes in case the buffer is filled without a terminator.
  return std::string(name, strnlen(name, sizeof name));
}

intptr_t CKtdConnection::getOdbcHandle(intptr_t* env) {
  requireOpen();
  intptr_t hdbc = 0;
  check(m_intf->KTDCon_GetAttribute(m_handle, KTDPROP_ODBC_HDBC, KTDLONG, &hdbc));
  if (env) check(m_intf->KTDCon_GetAttribute(m_handle, KTDPROP_ODBC_HENV, KTDLONG, env));
  return hdbc;
}

void CKtdConnection::cancelCurrentQuery() {
  requireOpen();
  check(m_intf->KTDCon_Cancel(m_handle));
}

void CKtdConnection::setConString(const char* text) {
  refuseWhileOpen();
  std::string whole = textOrEmpty(text);
  KtdConnMap parts = ktdParseConnText(whole);
  auto bare = parts.find("");
  // A null or empty text gives an empty value under the empty key and lands in this branch, which
  // then clears all four texts. A keyed text also replaces all four, so a key it lacks ends up
  // empty.
  if (bare == parts.end() || bare->second.empty()) {
    replaceSecret(m_conString, parts["dsn"]);
    m_user = parts["user id"];
    replaceSecret(m_password, parts["password"]);
    replaceSecret(m_customConString, parts["custom"]);
    // The lookups above insert their missing keys, but not "driver", so count() still tells
    // whether the text had one. "Driver=X;Server=Y" is therefore kept whole as the custom string.
    if (m_conString.empty() && m_customConString.empty() && parts.count("driver") != 0)
      replaceSecret(m_customConString, whole);
  } else {
    // A bare name changes only the data source; a user and password set earlier stay.
    replaceSecret(m_conString, whole);
  }
  ktdWipe(parts);
  ktdWipe(whole);
}

void CKtdConnection::setCustomConString(const char* text) {
  refuseWhileOpen();
  replaceSecret(m_customConString, textOrEmpty(text));
}

void CKtdConnection::setUser(const char* user) {
  refuseWhileOpen();
  m_user = textOrEmpty(user);
}

void CKtdConnection::setPassword(const char* password) {
  refuseWhileOpen();
  replaceSecret(m_password, textOrEmpty(password));
}

void CKtdConnection::setTimeout(int32_t timeout) {
  refuseWhileOpen();
  m_timeout = timeout < 0 ? -1 : timeout;
}

void CKtdConnection::setEnvironment(CKtdEnvironment* env) {
  refuseWhileOpen();
  // The encodings are taken now and do not follow later changes in the environment. Null keeps the
  // previous ones, and makeopen() then refuses to open.
  m_owner = env;
  if (env) {
    m_serverEncoding = env->getServerEncoding();
    m_clientEncoding = env->getClientEncoding();
  }
}
