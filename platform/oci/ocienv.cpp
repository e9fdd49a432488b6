// Environment and error handles, status numbers and the client character set.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "ocihandles.h"

namespace {

// The longest diagnostic text kept; callers take at most 999 characters.
constexpr SQLSMALLINT kDiagSize = 1024;

// The search runs from the right: AMERICAN_AMERICA.WE8MSWIN1252 gives WE8MSWIN1252, and a value
// that ends in its dot counts as naming no set.
std::string charsetFromNlsLang() {
  const char* nls = std::getenv("NLS_LANG");
  const char* dot = nls ? std::strrchr(nls, '.') : nullptr;
  return dot && dot[1] ? std::string(dot + 1) : std::string("US7ASCII");
}

// Has to run before the next ODBC call on the same handle, which discards the diagnostics. Text
// longer than the buffer arrives cut with success-with-information and still counts as present;
// without a record, the older text is emptied.
void keepDiag(OciError* err, SQLSMALLINT handleType, SQLHANDLE handle) {
  SQLCHAR state[6] = {};
  SQLINTEGER native = 0;
  SQLCHAR text[kDiagSize] = {};
  SQLSMALLINT length = 0;
  SQLRETURN rc = SQLGetDiagRec(handleType, handle, 1, state, &native, text, kDiagSize, &length);
  err->present = SQL_SUCCEEDED(rc);
  err->text = err->present ? reinterpret_cast<const char*>(text) : "";
}

}  // namespace

int ociStatus(OciError* err, SQLRETURN rc, SQLSMALLINT handleType, SQLHANDLE handle) {
  // ODBC's codes for success, information, no data, error, invalid handle and need data already
  // equal this layer's numbers, so only still-executing (2) is translated, to -3123.
  int status = rc == SQL_STILL_EXECUTING ? kOciStillExecuting : rc;
  if (err && status != kOciSuccess && status != kOciNoData) keepDiag(err, handleType, handle);
  return status;
}

int ociFail(OciError* err, const char* text) {
  if (err) {
    err->text = text;
    err->present = true;
  }
  return kOciError;
}

int ociEnvCreate(OciEnv** env) {
  *env = nullptr;
  SQLHENV henv = SQL_NULL_HENV;
  if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &henv))) return kOciError;
  // The driver manager wants the ODBC version declared before it allocates a connection on this
  // environment.
  if (!SQL_SUCCEEDED(SQLSetEnvAttr(henv, SQL_ATTR_ODBC_VERSION,
                                   reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0))) {
    SQLFreeHandle(SQL_HANDLE_ENV, henv);
    return kOciError;
  }
  *env = new OciEnv{henv, charsetFromNlsLang()};
  return kOciSuccess;
}

void ociEnvFree(OciEnv* env) {
  if (!env) return;
  SQLFreeHandle(SQL_HANDLE_ENV, env->henv);
  delete env;
}

int ociErrorAlloc(OciEnv* env, OciError** err) {
  *err = nullptr;
  // The environment is checked but not stored, so the two handles may be freed in either order.
  if (!env) return kOciInvalidHandle;
  *err = new OciError;
  return kOciSuccess;
}

void ociErrorFree(OciError* err) { delete err; }

int ociErrorGet(const OciError* err, char* text, size_t size) {
  if (!err || !text || size == 0) return kOciInvalidHandle;
  if (!err->present) {
    text[0] = '\0';
    return kOciNoData;
  }
  // One byte is kept for the terminator: a size of 10 takes at most 9 characters. Reading leaves
  // the text in place for another call.
  size_t n = std::min(err->text.size(), size - 1);
  std::memcpy(text, err->text.data(), n);
  text[n] = '\0';
  return kOciSuccess;
}

int ociEnvCharset(OciEnv* env, OciError* err, char* name, size_t size) {
  if (!env || !name) return kOciInvalidHandle;
  // Equality fails too, because the terminator needs a byte: US7ASCII, 8 characters, needs a size
  // of 9.
  if (env->charset.size() >= size) return ociFail(err, "character set name too long");
  std::memcpy(name, env->charset.c_str(), env->charset.size() + 1);
  return kOciSuccess;
}
