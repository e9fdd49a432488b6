// The program's initialisers in their fixed order, with their exit steps.
// Steps of subsystems that this program does not carry have no place here.
#include <cstdlib>
#include <ctime>

#include "app/apparams.h"
#include "btrv/btrvcalllock.h"
#include "btrv/btrvfile.h"
#include "btrv/btrvreq.h"
#include "btrv/btrvthread.h"
#include "core/cpbinding.h"
#include "numeric/numeric96err.h"
#include "sys/mdbop.h"
#include "sys/rtinit.h"
#include "sys/sysservices.h"

namespace {

bool started = false;

void startBlockEnd() {
  rtMdbOpClose();
  btrvReqRelease();
  btrvCallLockDone();
  btrvFileListDone();
  btrvStatusDone();
  sysTlsFree();
  sysDoneLocks();
  cpUnbindMapper();
}

void startBlock() {
  cpBindMapper();
  sysInitLocks();
  sysTlsAlloc();
  btrvStatusInit();
  btrvFileListInit();
  btrvCallLockInit();
  btrvLoadReqSettings(nullptr);
  rtMdbOpOpen();
  std::srand(static_cast<unsigned>(std::time(nullptr)));
  std::atexit(startBlockEnd);
}

}  // namespace

void rtProgramStart() {
  if (started) return;
  started = true;
  // The conversion functions of the code-page record are constant-initialised
  // to the platform's, so they are in place before this runs.
  cpBindMapper();
  std::atexit(cpUnbindMapper);
  appParamsInit();
  std::atexit(appParamsDone);
  numericRegisterHandlers();
  startBlock();
}
