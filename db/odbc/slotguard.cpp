#include "slotguard.h"

int32_t ktdReport(KTDErrBase& err, tagKTDErrorSink* sink) noexcept {
  try {
    if (KTDHndBase* raiser = err.handle()) return raiser->ReportError(&err);
    if (sink && err.notify) sink->methods->pAddError(sink, &err);
  } catch (...) {
    // Reporting needs memory for the diagnostics; without it the code
    // still tells the caller what failed.
  }
  return err.code;
}
