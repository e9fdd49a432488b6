// Log-on and log-off: the connection string the driver gets, and nothing
// of it kept.
#include <string.h>

#include <climits>
#include <string_view>

#include "ocihandles.h"

namespace {

// ODBC quotes a keyword value that holds one of its special characters or
// begins or ends with a blank; some drivers (psqlODBC) keep the braces of a
// value that needs none, so only those values get them.
bool needsBraces(std::string_view value) {
  return value.find_first_of("[]{}(),;?*=!@") != std::string_view::npos ||
         (!value.empty() && (value.front() == ' ' || value.back() == ' '));
}

// The value as it goes into the connection string: between braces with each
// '}' doubled where it must be.
size_t quotedLength(std::string_view value) {
  size_t n = value.size();
  if (needsBraces(value)) {
    n += 2;
    for (char c : value) n += c == '}';
  }
  return n;
}

void appendQuoted(std::string& out, std::string_view value) {
  if (!needsBraces(value)) {
    out += value;
    return;
  }
  out += '{';
  for (char c : value) {
    out += c;
    if (c == '}') out += '}';
  }
  out += '}';
}

// The connection string, built in one allocation so that wiping it leaves
// no copy behind.
std::string connectionString(std::string_view connect, std::string_view user,
                             std::string_view password) {
  const bool dsn = connect.find('=') == std::string_view::npos;
  std::string out;
  out.reserve(connect.size() + 6 + quotedLength(user) + quotedLength(password) + 12);
  if (dsn) out += "DSN=";
  out += connect;
  if (!out.empty() && out.back() != ';') out += ';';
  if (!user.empty()) {
    out += "UID=";
    appendQuoted(out, user);
    out += ';';
  }
  if (!password.empty()) {
    out += "PWD=";
    appendQuoted(out, password);
    out += ';';
  }
  return out;
}

}  // namespace

int ociLogon(OciEnv* env, OciError* err, OciSvc** svc, const char* user, size_t userLen,
             const char* password, size_t passwordLen, const char* connect, size_t connectLen) {
  *svc = nullptr;
  if (!env || !err) return kOciInvalidHandle;
  SQLHDBC hdbc = SQL_NULL_HDBC;
  int status =
      ociStatus(err, SQLAllocHandle(SQL_HANDLE_DBC, env->henv, &hdbc), SQL_HANDLE_ENV, env->henv);
  if (status != kOciSuccess && status != kOciSuccessWithInfo) return status;
  std::string text = connectionString({connect ? connect : "", connect ? connectLen : 0},
                                      {user ? user : "", user ? userLen : 0},
                                      {password ? password : "", password ? passwordLen : 0});
  if (text.size() > SHRT_MAX) {
    explicit_bzero(text.data(), text.size());
    SQLFreeHandle(SQL_HANDLE_DBC, hdbc);
    return ociFail(err, "connect string too long");
  }
  SQLRETURN rc = SQLDriverConnect(hdbc, nullptr, reinterpret_cast<SQLCHAR*>(text.data()),
                                  static_cast<SQLSMALLINT>(text.size()), nullptr, 0, nullptr,
                                  SQL_DRIVER_NOPROMPT);
  explicit_bzero(text.data(), text.size());
  status = ociStatus(err, rc, SQL_HANDLE_DBC, hdbc);
  if (status != kOciSuccess && status != kOciSuccessWithInfo) {
    SQLFreeHandle(SQL_HANDLE_DBC, hdbc);
    return status;
  }
  *svc = new OciSvc{hdbc};
  return status;
}

int ociLogoff(OciSvc* svc, OciError* err) {
  if (!svc) return kOciInvalidHandle;
  int status = ociStatus(err, SQLDisconnect(svc->hdbc), SQL_HANDLE_DBC, svc->hdbc);
  SQLFreeHandle(SQL_HANDLE_DBC, svc->hdbc);
  delete svc;
  return status;
}
