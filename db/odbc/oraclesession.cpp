// The session every Oracle connection gets: numeric characters and date
// format as the suite's programs read and write them, and the client and
// database character sets that decide how statement texts are converted.
#include <sqlext.h>

#include <cstddef>
#include <cstdint>

#include "connection.h"
#include "os/osmodule.h"

namespace {

SQLCHAR* sqlText(const char* text) { return reinterpret_cast<SQLCHAR*>(const_cast<char*>(text)); }

// OCINlsEnvironmentVariableGet(value, value size, item, character set, size out).
using OciNlsEnvGet = int (*)(void*, size_t, uint16_t, uint16_t, size_t*);
constexpr uint16_t kOciNlsCharsetId = 93;
constexpr uint16_t kRu8Pc866 = 152;

}  // namespace

void KTDConnectionO::prepareOracleSession() {
  // A refused setting leaves the server's own; the session still works.
  SQLExecDirect(internalStmt_,
                sqlText("ALTER SESSION SET NLS_NUMERIC_CHARACTERS = '. ' NLS_DATE_FORMAT = "
                        "'DD.MM.YY HH24:MI:SS'"),
                SQL_NTS);
  SQLFreeStmt(internalStmt_, SQL_CLOSE);
  probeOracleClientCharset();
  DetectUtf8();
}

void KTDConnectionO::probeOracleClientCharset() {
  void* oci = osModuleLoad("libclntsh.so");
  if (!oci) return;
  if (auto get =
          reinterpret_cast<OciNlsEnvGet>(osModuleSymbol(oci, "OCINlsEnvironmentVariableGet"))) {
    uint16_t charset = 0;
    size_t size = 0;
    if (get(&charset, sizeof charset, kOciNlsCharsetId, 0, &size) == 0 && charset == kRu8Pc866)
      oemClient_ = true;
  }
  osModuleFree(oci);
}

void KTDConnectionO::DetectUtf8() {
  if (SQL_SUCCEEDED(SQLExecDirect(internalStmt_,
                                  sqlText("select * from V$NLS_PARAMETERS where parameter = "
                                          "'NLS_CHARACTERSET' and VALUE = 'AL32UTF8'"),
                                  SQL_NTS)) &&
      SQL_SUCCEEDED(SQLFetch(internalStmt_)))
    utf8Server_ = true;
  SQLFreeStmt(internalStmt_, SQL_CLOSE);
}
