// Prints the runtime's process-wide state as main sees it and again after
// the runtime's exit steps have run.
#include <cstdio>
#include <cstdlib>

#include "app/apparams.h"
#include "btrv/btrvcalllock.h"
#include "btrv/btrvreq.h"
#include "core/cpbinding.h"
#include "sys/sysservices.h"

namespace {

int paramCount() {
  int n = 0;
  for (AppParamEntry* e = appParamNext(nullptr, nullptr); e; e = appParamNext(e, nullptr)) ++n;
  return n;
}

void report(const char* when) {
  std::printf("%s bound=%d locks=%d slot=%d calllock=%d params=%d\n", when, cpMapperBound() ? 1 : 0,
              sysLocksReady() ? 1 : 0, sysTlsIndex() != sysTlsNone ? 1 : 0, btrvCallLockRefs(),
              paramCount());
}

void reportAtExit() { report("exit"); }

// Constructed before the runtime's initialiser below, so its exit handler
// is registered first and runs after all of the runtime's exit steps.
struct TExitObserver {
  TExitObserver() { std::atexit(reportAtExit); }
} exitObserver;

}  // namespace

#include "runtime_init.h"

int main() {
  report("main");
  std::printf("repcount=%d\n", btrvReqSettings()->repCount);
  // The program holds two references on the binding: one release keeps it.
  cpUnbindMapper();
  report("unbound once");
  cpBindMapper();
  // Parameters left at the end are freed by the exit steps.
  appParamSet("TXT_ENCODE_IN", "utf8");
  appParamSet("MODE", "batch");
  report("set");
  return 0;
}
