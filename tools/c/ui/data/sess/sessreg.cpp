#include "ui/data/sess/sessreg.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "btrv/btrvfile.h"
#include "btrv/btrvmaint.h"
#include "btrv/btrvreq.h"
#include "btrv/btrvtrn.h"
#include "console/msgbox.h"
#include "console/rtluser.h"
#include "money/cp866lit.h"
#include "trace/kttrace.h"
#include "ui/app/appexit.h"
#include "ui/app/exitproc.h"
#include "ui/app/ktrtl.h"
#include "ui/data/browse/btrverror.h"
#include "ui/data/sess/sessstation.h"
#include "ui/tools/toolsdirs.h"

BtrvFile* sessRegistryFile = nullptr;
int32_t sessOwnNumber = 0;
int32_t sessExclusiveState = 0;
SessStationHook sessStationHook = nullptr;
uint8_t sessStationBuf[539] = {};

namespace {

constexpr uint32_t kBufLen = 1000;
constexpr uint32_t kKeyLen = 4;
constexpr int32_t kOpenNormal = 0;
constexpr int32_t kOpenExclusive = -4;
constexpr BtrvOp kInsert = 2, kUpdate = 3, kDelete = 4, kGetEqual = 5, kGetNext = 6,
                 kGetGreater = 8, kGetFirst = 12, kNoWaitLock = 400;
constexpr int32_t kKeyNotFound = 4, kDuplicate = 5, kEndOfFile = 9, kRecordLocked = 84,
                  kHeldElsewhere = 88;
constexpr int kFailedExit = -1;
// Restarts of a registration that keeps meeting a changing registry; past
// them the last status is reported instead of trying for ever.
constexpr int kMaxRestarts = 1000;

constexpr auto kRegisterText = cp866Lit("Регистрация в системе");
constexpr auto kExclusiveText = cp866Lit("Монопольный доступ к системе");
constexpr auto kAdministrator = cp866Lit("Администратор уже работает!");
constexpr auto kCleanText = cp866Lit("Очистка файла от \"мертвых\" записей");

// The registry's record length, from its stat at the open.
uint32_t recordLength = sizeof(SessRecord);

SessRecord* record() { return static_cast<SessRecord*>(sessRegistryFile->data); }

void setKey(int32_t number) {
  const int16_t n = static_cast<int16_t>(number);
  std::memset(sessRegistryFile->key, 0, kKeyLen);
  std::memcpy(sessRegistryFile->key, &n, sizeof n);
}

int32_t lockNumber(int32_t number) {
  setKey(number);
  return btrvGetOp(sessRegistryFile, kGetEqual + kNoWaitLock);
}

void closeRegistry() { btrvClose(&sessRegistryFile); }

// OPREPCOUNT 1 while the registry works, so that a locked record answers
// at once; the old value comes back on every way out.
class SingleTries {
 public:
  SingleTries() : saved_(btrvReqSettings()->opRepCount) { btrvReqSettings()->opRepCount = 1; }
  ~SingleTries() { btrvReqSettings()->opRepCount = saved_; }
  SingleTries(const SingleTries&) = delete;
  SingleTries& operator=(const SingleTries&) = delete;

 private:
  int32_t saved_;
};

bool isOwn(const SessRecord* r) {
  return sessOwnNumber > 0 && r->number == sessOwnNumber &&
         r->pid == static_cast<uint32_t>(getpid());
}

// A cleared buffer for the free number.
void takeFree(int32_t number) {
  std::memset(sessRegistryFile->data, 0, kBufLen);
  record()->number = static_cast<int16_t>(number);
}

// The place of the process from the number in the buffer on: its own
// record (*own set), a dead record deleted, or the first gap.
int32_t findSlot(bool* own) {
  *own = false;
  BtrvFile* f = sessRegistryFile;
  int32_t expected = record()->number + 1;
  setKey(record()->number);
  for (;;) {
    int32_t status = btrvGetOp(f, kGetGreater + kNoWaitLock);
    if (status == 0) {
      if (isOwn(record())) {
        *own = true;
        return 0;
      }
      const int32_t number = record()->number;
      if (int32_t deleted = btrvDoOp(f, kDelete)) return deleted;
      takeFree(number);
      return 0;
    }
    if (status == kRecordLocked) {
      status = btrvGetOp(f, kGetGreater);
      if (status != 0) return status;
      if (record()->number == expected) {
        ++expected;
        continue;
      }
      takeFree(expected);
      return 0;
    }
    if (status == kKeyNotFound || status == kEndOfFile) {
      takeFree(expected);
      return 0;
    }
    return status;
  }
}

// Writes the found place: the own record counted once more, or a new one.
int32_t writeSlot(bool own, SessFillFn fill) {
  BtrvFile* f = sessRegistryFile;
  SessRecord* r = record();
  if (own) {
    ++r->count;
    if (fill) fill(r);
    return btrvDoOp(f, kUpdate);
  }
  dateToday(&r->date);
  timeNow(&r->time);
  std::memcpy(r->mac, sessStationBuf, sizeof r->mac);
  r->pid = static_cast<uint32_t>(getpid());
  r->tid = static_cast<uint32_t>(gettid());
  r->count = 1;
  if (fill) fill(r);
  f->dataLen = recordLength;
  return btrvDoOp(f, kInsert);
}

// The registry opened normally again, with the own record locked again so
// that nobody takes it for dead.
int32_t reopenNormal() {
  closeRegistry();
  const int32_t status = sessOpenRegistry(kOpenNormal);
  if (status == 0 && sessOwnNumber > 0) lockNumber(sessOwnNumber);
  return status;
}

[[noreturn]] void failExclusive() {
  btrvShowError(kExclusiveText.data());
  appExit(0, kFailedExit);
}

void traceUserNumber() {
  if (TraceObj* t = rtlToolsTrace())
    t->trace(t, "c\\netlock", 0, "CNUM", "Init", 4, "CNum = %d", rtlUserNumber);
}

void stopHandler(int32_t op, int32_t client, intptr_t user) { sessStopOpCb(op, client, user); }

}  // namespace

int32_t sessOpenRegistry(int32_t mode) {
  closeRegistry();
  char name[kToolsPathMax];
  if (toolsDbtName(name, sizeof name, "registry") != 0) return 11;
  const int32_t status = btrvOpen(&sessRegistryFile, name, mode, kBufLen, kKeyLen, 0, nullptr,
                                  nullptr, nullptr, nullptr);
  if (status != 0) return status;
  int32_t fixed = 0, segments = 0;
  uint32_t buffer = 0, longest = 0;
  uint8_t variable = 0;
  recordLength = sizeof(SessRecord);
  if (btrvStatKeys(&fixed, &buffer, &segments, sessRegistryFile->pos, sessRegistryFile->slot,
                   &longest, &variable, 0) == 0 &&
      fixed > 0)
    recordLength = std::min<uint32_t>(static_cast<uint32_t>(fixed), kBufLen);
  return 0;
}

int32_t sessRegister(SessFillFn fill) {
  SingleTries single;
  if (!sessRegistryFile) {
    const int32_t status = sessOpenRegistry(kOpenNormal);
    if (status == kHeldElsewhere) return -1;
    if (status != 0) {
      btrvShowError(kRegisterText.data());
      return 0;
    }
  }
  record()->number = 0;
  int32_t status = 0;
  for (int restarts = 0; restarts <= kMaxRestarts; ++restarts) {
    bool own = false;
    status = findSlot(&own);
    if (status == 0) status = writeSlot(own, fill);
    if (status == 0) {
      const int32_t number = record()->number;
      status = lockNumber(number);
      if (status == 0) return number;
    }
    if (status != kKeyNotFound && status != kDuplicate && status != kEndOfFile &&
        status != kRecordLocked)
      break;
  }
  btrvShowError(kRegisterText.data());
  closeRegistry();
  return 0;
}

int32_t sessRegisterPlain() { return sessRegister(nullptr); }

void sessUnregister(int32_t number) {
  if (!sessRegistryFile) return;
  SingleTries single;
  setKey(number);
  if (btrvGetOp(sessRegistryFile, kGetEqual) == 0) {
    if (record()->count > 1) {
      --record()->count;
      btrvDoOp(sessRegistryFile, kUpdate);
      lockNumber(number);
      return;
    }
    btrvDoOp(sessRegistryFile, kDelete);
  }
  closeRegistry();
}

void sessUnregisterExitCb() { sessUnregister(sessOwnNumber); }

void sessStopOpCb(int32_t op, int32_t, intptr_t) {
  if (op == kBtrvOpStop) sessUnregister(sessOwnNumber);
}

void netLockRegister(const char* mode, SessFillFn fill) {
  const char* userNum = std::getenv("USERNUM");
  sessSetStation(nullptr);
  if (mode && std::strcmp(mode, "OFF") != 0) {
    if (sessStationHook) sessStationHook(sessStationBuf);
    sessOwnNumber = sessRegister(fill);
    rtlUserNumber = sessOwnNumber;
    sessExclusiveState = 0;
  }
  if (sessOwnNumber != 0 && sessOwnNumber != -1) {
    exitProcAdd(sessUnregisterExitCb);
    btrvAddOpHandler(stopHandler, -1, 0);
  }
  if (userNum) rtlUserNumber = static_cast<int32_t>(std::strtol(userNum, nullptr, 10));
  traceUserNumber();
}

int sessEnterExclusive(int32_t own) {
  SingleTries single;
  closeRegistry();
  int32_t status = sessOpenRegistry(kOpenExclusive);
  if (status == 0) {
    // Nobody else has the file open: every other record is dead.
    BtrvFile* f = sessRegistryFile;
    for (status = btrvGetOp(f, kGetFirst); status == 0; status = btrvGetOp(f, kGetNext)) {
      if (record()->number == own) continue;
      if ((status = btrvDoOp(f, kDelete)) != 0) break;
    }
    if (status == kEndOfFile) return 0;
    failExclusive();
  }
  if (status != kHeldElsewhere) failExclusive();
  status = reopenNormal();
  if (status == 0) return 1;
  if (status == kHeldElsewhere) {
    msgBoxf(1, "%s", kAdministrator.data());
    appExit(0, kFailedExit);
  }
  failExclusive();
}

void sessLeaveExclusive() {
  if (reopenNormal() != 0) failExclusive();
}

bool sessSetExclusive(bool on) {
  if (sessOwnNumber == 0 || sessOwnNumber == -1) return true;
  if (on) {
    if (sessEnterExclusive(sessOwnNumber) == 1) return true;
    sessExclusiveState = kSessExclusive;
    return false;
  }
  if (sessExclusiveState == kSessExclusive) {
    sessLeaveExclusive();
    sessExclusiveState = 0;
  }
  return false;
}

void sessExclusiveExitCb() {
  if (sessExclusiveState == kSessExclusive) sessSetExclusive(false);
}

void sessCleanDead(int32_t own) {
  SingleTries single;
  BtrvFile* f = sessRegistryFile;
  if (!f) return;
  int32_t status = 0;
  setKey(0);
  while ((status = btrvGetOp(f, kGetGreater)) == 0) {
    const int32_t number = record()->number;
    if (number == own) continue;
    if (lockNumber(number) != 0) {
      setKey(number);
      continue;
    }
    if ((status = btrvDoOp(f, kDelete)) != 0) break;
    setKey(number);
  }
  if (status != kKeyNotFound && status != kEndOfFile) btrvShowError(kCleanText.data());
}

void sessCleanDeadOwn() { sessCleanDead(sessOwnNumber); }
