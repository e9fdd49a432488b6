// The program's initialisers in their fixed order, with their exit steps.
#include <cstdlib>
#include <ctime>

#include "btrv/btrvcalllock.h"
#include "btrv/btrvreq.h"
#include "sys/rtinit.h"
#include "sys/sysservices.h"

namespace {

bool started = false;

void startBlockEnd() {
  btrvReqRelease();
  btrvCallLockDone();
  sysTlsFree();
  sysDoneLocks();
}

void startBlock() {
  sysInitLocks();
  sysTlsAlloc();
  btrvCallLockInit();
  std::srand(static_cast<unsigned>(std::time(nullptr)));
  std::atexit(startBlockEnd);
}

}  // namespace

void rtProgramStart() {
  if (started) return;
  started = true;
  startBlock();
}
