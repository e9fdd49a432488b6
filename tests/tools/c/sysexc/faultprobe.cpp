// Reads "ktreq.ini" of the current directory into the request settings,
// as the record-access start-up does, faults once in a guard and says
// whether the fault was caught.
#include <unistd.h>

#include <cstdio>

#include "btrv/btrvreq.h"
#include "config/iniwalk.h"
#include "console/rtluser.h"
#include "faults.h"
#include "sysexc/sysexc.h"

int main() {
  rtlUserNumber = static_cast<int32_t>(getpid());
  iniWalk("ktreq.ini", btrvReqIniKey, btrvReqSettings(), nullptr);
  CExcGuard guard;
  try {
    readNull();
  } catch (const KTSystemException& e) {
    std::printf("caught %d %d\n", static_cast<int>(e.kind()), static_cast<int>(rtlUserNumber));
    return 0;
  }
  return 1;
}
