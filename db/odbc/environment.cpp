/*
 * Holds the ODBC environment handle from which connections are made. Init must run after
 * construction: it allocates the handle and then applies the caller's property records one by one.
 * Each record carries its own result in its failed field, and refusals go through the common
 * diagnostic report for this handle.
 */
#include "environment.h"

#include <sqlext.h>

#include "connection.h"
#include "moduletrace.h"
#include "odbcdiag.h"

KTDEnvironmentO::KTDEnvironmentO(tagKTDErrorSink* sink) : KTDEnvBase(sink) { odbcTraceAcquire(); }

// ODBC refuses to free an environment that still has connections, so these must be gone first. The
// handle is empty if Init did not run or failed.
KTDEnvironmentO::~KTDEnvironmentO() {
  if (henv_) SQLFreeHandle(SQL_HANDLE_ENV, henv_);
  odbcTraceRelease();
}

void KTDEnvironmentO::Init(int32_t count, tagKTDPROPERTY* props) {
  if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &henv_))) {
    // Cleared so that the destructor does not try to free it.
    henv_ = nullptr;
    ktdRaise(this, KTDErrKind::GeneralFault, kSource, __LINE__);
  }
  for (int32_t i = 0; i < count; ++i) applyProperty(props[i]);
}

void KTDEnvironmentO::reportInvalid(KTDErrKind kind, int line) {
  KTDErrBase err = ktdTraced(this, kind, kSource, line);
  ReportError(&err);
}

void KTDEnvironmentO::applyProperty(tagKTDPROPERTY& prop) {
  // Counts as failed until the setting succeeds, so the early returns need not mark it.
  prop.failed = 1;
  switch (prop.id) {
    case KTDPROP_ODBC_VERSION: {
      int32_t version = 1;
      // In default mode the record's value is not looked at and version 1, ODBC 3, is used.
      if (prop.mode != KTDMODE_DEFAULT) {
        if (prop.valueType != KTDLONG || !prop.value)
          return reportInvalid(KTDErrKind::InvalidRequired, __LINE__);
        version = *static_cast<const int32_t*>(prop.value);
        if (version != 0 && version != 1)
          return reportInvalid(KTDErrKind::InvalidRequired, __LINE__);
      }
      SQLULEN odbc = version == 0 ? SQL_OV_ODBC2 : SQL_OV_ODBC3;
      // ODBC demands the version before any connection handle is allocated.
      if (SQL_SUCCEEDED(
              SQLSetEnvAttr(henv_, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(odbc), 0))) {
        prop.failed = 0;
        return;
      }
      // Only a setting given as optional fails with the lower severity.
      return reportInvalid(
          prop.mode == KTDMODE_OPTIONAL ? KTDErrKind::InvalidOptional : KTDErrKind::InvalidRequired,
          __LINE__);
    }
    case KTDPROP_CLIENT_ENCODING:
      // Commands take their own client encoding; the environment only
      // checks the type, and the record stays marked as not taken.
      if (prop.valueType != KTDLONG) reportInvalid(KTDErrKind::InvalidRequired, __LINE__);
      return;
    default:
      return reportInvalid(KTDErrKind::InvalidRequired, __LINE__);
  }
}

int32_t KTDEnvironmentO::ReportError(KTDErrBase* err) {
  return odbcReportDiag(SQL_HANDLE_ENV, henv_, err);
}

// The new object is not kept here, so releasing it falls to the caller.
KTDConBase* KTDEnvironmentO::CreateConnection() { return new KTDConnectionO(this); }
