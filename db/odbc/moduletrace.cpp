#include "moduletrace.h"

namespace {

// Environments are created and freed on one thread at a time, so the
// counters need no lock.
int odbcHolders = 0;
int multInsHolders = 0;
TraceObj* odbcChannel = nullptr;
TraceObj* multInsChannel = nullptr;

}  // namespace

void odbcTraceAcquire() {
  if (odbcHolders++ == 0) odbcChannel = KTTraceInit("KTDODBC");
  if (multInsHolders++ == 0) multInsChannel = KTTraceInit("MultIns");
}

void odbcTraceRelease() {
  if (odbcHolders > 0 && --odbcHolders == 0) {
    KTTraceRelease(odbcChannel);
    odbcChannel = nullptr;
  }
  if (multInsHolders > 0 && --multInsHolders == 0) {
    KTTraceRelease(multInsChannel);
    multInsChannel = nullptr;
  }
}

TraceObj* odbcTraceChannel() { return odbcChannel; }
TraceObj* odbcMultInsChannel() { return multInsChannel; }
