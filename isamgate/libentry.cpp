// The library entry: when the library is loaded its own copy of the runtime
// starts (the code-page binding) and it takes its reference on the
// record-access call lock; when it is unloaded both are given back in the
// reverse order.  Nothing here can fail, nothing happens per thread, and
// sessions and tables the caller left open stay as they are.  The record
// manager is not loaded here but by the first call that needs it.
#include "btrv/btrvcalllock.h"
#include "sys/rtinit.h"

__attribute__((constructor)) static void isamgateLoaded() {
  rtLibraryStart();
  btrvCallLockInit();
}

__attribute__((destructor)) static void isamgateUnloaded() {
  btrvCallLockDone();
  rtLibraryEnd();
}
