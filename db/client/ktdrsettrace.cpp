// CKtdRecordset's trace channels "KTDODBC" and "MultIns": opened by the
// first recordset of the process and released with the last one.  Without
// the trace library the channels stay null and nothing is formatted.
#include <cstdio>

#include "ktdrecordset.h"
#include "trace/kttrace.h"

namespace {

// Recordsets are created and destroyed on one thread at a time.  Both
// channels are held by every recordset, so one count serves them.
int st_TraceCnt = 0;
TraceObj* st_hOdbcTrace = nullptr;
TraceObj* st_hMOdbcTrace = nullptr;

const char kTraceSource[] = "KtdRSet";

// The result of a move: 0 when it succeeded, with the driver's code beside.
void traceResult(TraceObj* channel, const char* source, const char* op, int32_t result) {
  if (!channel || !TraceIsEnabled()) return;
  channel->trace(channel, source, __LINE__, "SQL", op, 2, "Result= %d [%d]",
                 (result & 3) != 0 ? 0 : result, result);
}

}  // namespace

void CKtdRecordset::acquireTrace() {
  if (st_TraceCnt++ != 0) return;
  st_hOdbcTrace = KTTraceInit("KTDODBC");
  st_hMOdbcTrace = KTTraceInit("MultIns");
}

void CKtdRecordset::releaseTrace() {
  if (st_TraceCnt == 0 || --st_TraceCnt != 0) return;
  KTTraceRelease(st_hOdbcTrace);
  st_hOdbcTrace = nullptr;
  KTTraceRelease(st_hMOdbcTrace);
  st_hMOdbcTrace = nullptr;
}

bool CKtdRecordset::IsEnableTrace() { return st_hOdbcTrace && TraceIsEnabled(); }
TraceObj* CKtdRecordset::GetODBCTraceHandle() { return st_hOdbcTrace; }
TraceObj* CKtdRecordset::GetMODBCTraceHandle() { return st_hMOdbcTrace; }

void CKtdRecordset::traceMove(const char* op, int32_t result) {
  traceResult(st_hOdbcTrace, kTraceSource, op, result);
}

void CKtdRecordset::traceMultiMove(const char* op, int32_t result) {
  traceResult(st_hMOdbcTrace, "KtdMRSet", op, result);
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
