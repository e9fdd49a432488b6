// CKtdRecordset's trace channels "KTDODBC" and "MultIns": opened by the
// first recordset of the process and released with the last one.  Without
// the trace library the channels stay null and nothing is formatted.
#include <cstdio>

#include "ktdrecordset.h"
#include "trace/kttrace.h"

namespace {

// Recordsets are created and destroyed on one thread at a time.
int st_TraceCnt = 0;
int st_MTraceCnt = 0;
TraceObj* st_hOdbcTrace = nullptr;
TraceObj* st_hMOdbcTrace = nullptr;

const char kTraceSource[] = "KtdRSet";

}  // namespace

void CKtdRecordset::acquireTrace() {
  if (st_TraceCnt++ == 0) st_hOdbcTrace = KTTraceInit("KTDODBC");
  if (st_MTraceCnt++ == 0) st_hMOdbcTrace = KTTraceInit("MultIns");
}

void CKtdRecordset::releaseTrace() {
  if (st_TraceCnt > 0 && --st_TraceCnt == 0) {
    KTTraceRelease(st_hOdbcTrace);
    st_hOdbcTrace = nullptr;
  }
  if (st_MTraceCnt > 0 && --st_MTraceCnt == 0) {
    KTTraceRelease(st_hMOdbcTrace);
    st_hMOdbcTrace = nullptr;
  }
}

bool CKtdRecordset::IsEnableTrace() { return st_hOdbcTrace && TraceIsEnabled(); }
TraceObj* CKtdRecordset::GetODBCTraceHandle() { return st_hOdbcTrace; }
TraceObj* CKtdRecordset::GetMODBCTraceHandle() { return st_hMOdbcTrace; }

void CKtdRecordset::traceMove(const char* op, int32_t result) {
  if (!IsEnableTrace()) return;
  st_hOdbcTrace->trace(st_hOdbcTrace, kTraceSource, __LINE__, "SQL", op, 2, "Result= %d [%d]",
                       (result & 3) != 0 ? 0 : result, result);
}

void CKtdRecordset::traceMultiMove(const char* op, int32_t result) {
  if (!st_hMOdbcTrace || !TraceIsEnabled()) return;
  st_hMOdbcTrace->trace(st_hMOdbcTrace, "KtdMRSet", __LINE__, "SQL", op, 2, "Result= %d [%d]",
                        (result & 3) != 0 ? 0 : result, result);
}

void CKtdRecordset::traceField(int32_t index, const char* name, CKtdField* field) {
  if (!IsEnableTrace()) return;
  char op[300];
  if (name)
    std::snprintf(op, sizeof op, "GetFld('%s')", name);
  else
    std::snprintf(op, sizeof op, "GetFld(%d)", index);
  st_hOdbcTrace->trace(st_hOdbcTrace, kTraceSource, __LINE__, "SQL", op, 3, "Value = %s",
                       field ? field->toTraceString() : "Error");
}
