// The script bindings' error procedure of databases opened for the host.
#include "sys/ktlhost.h"

namespace {

thread_local bool mismatchReports = false;

}  // namespace

bool ktlSetMismatchReport(bool on) {
  const bool old = mismatchReports;
  mismatchReports = on;
  return old;
}

int32_t btHostErrorProc(BtDatabase* db, int32_t event, void* data) {
  if (event == kKtlMismatchEvent && !mismatchReports) return 0;
  KtlHostError error{db, event, data};
  return int32_t(ktlHostMessage(kKtlMsgHostError, &error));
}
