/*
 * Reads the diagnostics an ODBC handle holds and sends them to the client's sink ahead of the
 * module's own error. odbcReportDiag takes the raising handle from err, so that pointer must be
 * set; a null ODBC handle yields no diagnostics and only err is passed on.
 */
#include "odbcdiag.h"

#include <cstdio>

#include "handles.h"
#include "moduletrace.h"

std::vector<KTDErrBase> odbcCollectDiag(SQLSMALLINT kind, SQLHANDLE handle, KTDHndBase* raiser) {
  std::vector<KTDErrBase> records;
  if (!handle) return records;
  // ODBC numbers diagnostic records from 1, and reading one does not remove it, so the number must
  // advance.
  for (SQLSMALLINT number = 1;; ++number) {
    SQLCHAR state[6] = {};
    SQLINTEGER native = 0;
    SQLCHAR message[512] = {};
    SQLSMALLINT length = 0;
    if (SQLGetDiagRec(kind, handle, number, state, &native, message, sizeof message, &length) !=
        SQL_SUCCESS)
      break;
    char text[1024];
    std::snprintf(text, sizeof text, "ODBC error. SQLState: %s  Message: %s  Native Error: %ld",
                  reinterpret_cast<char*>(state), reinterpret_cast<char*>(message),
                  static_cast<long>(native));
    odbcTrace("KTDrvO", __LINE__, "SQL", "Error", 1, "Text: \"%s\"",
              reinterpret_cast<char*>(message));
    KTDErrBase rec;
    rec.Fill(raiser, text, 4, 1, 1, 1, reinterpret_cast<char*>(state), true, native);
    records.push_back(rec);
  }
  return records;
}

int32_t odbcReportDiag(SQLSMALLINT kind, SQLHANDLE handle, KTDErrBase* err) {
  KTDHndBase* raiser = err->handle();
  // The qualified call bypasses the handle's virtual override and goes straight to the sink, once
  // per record.
  for (KTDErrBase& rec : odbcCollectDiag(kind, handle, raiser))
    raiser->KTDHndBase::ReportError(&rec);
  return raiser->KTDHndBase::ReportError(err);
}
