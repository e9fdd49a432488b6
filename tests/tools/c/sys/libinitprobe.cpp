// Reports the runtime state of the shared library it is linked into.
#include "btrv/btrvcalllock.h"
#include "core/cpbinding.h"
#include "sys/sysservices.h"

extern "C" __attribute__((visibility("default"))) void probeLibraryState(int* bound, int* locks,
                                                                         int* slot, int* callLock) {
  *bound = cpMapperBound() ? 1 : 0;
  *locks = sysLocksReady() ? 1 : 0;
  *slot = sysTlsIndex() != sysTlsNone ? 1 : 0;
  *callLock = btrvCallLockRefs();
}
