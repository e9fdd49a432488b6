/*
 * Forwards each call to one process-wide lock, constant-initialised so that static constructors
 * elsewhere can already enter it.
 */
#include "btrv/btrvcalllock.h"

#include "btrv/btrvsharedlock.h"

namespace {

constinit BtrvSharedLock callLock;

}  // namespace

void btrvCallLockInit() { callLock.init(); }

void btrvCallLockDone() { callLock.done(); }

int32_t btrvCallLockRefs() { return callLock.refs(); }

void btrvCallLockEnter() { callLock.enter(); }

void btrvCallLockLeave() { callLock.leave(); }
