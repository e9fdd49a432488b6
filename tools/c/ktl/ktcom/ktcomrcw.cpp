#include "ktl/ktcom/ktcomrcw.h"

#include <utility>

#include "ktl/ktlerror.h"
#include "ktl/ktlhostsvc.h"
#include "ktl/ktlparm.h"
#include "ktl/ktlvalue.h"

namespace {

constexpr uint16_t kInternalModule = 3;

// Every built-in starts here: without an RCW the call ends in error 42.
IRCW* requireRcw() {
  IRCW* rcw = ktcomThreadRcw();
  if (!rcw) ktlRaiseError(kErrKtcom, "KTCOM not supported");
  return rcw;
}

void biRcw() { requireRcw(); }

struct RcwName {
  int result;
  const char* name;
};

// The module's names in their order.
constexpr RcwName kNames[] = {
    {kValObject, "CreateObject"},
    {kValUndefined, "LockRCWHost"},
    {kValUndefined, "UnLockRCWHost"},
    {kValUndefined, "AddClearHandler"},
    {kValUndefined, "RemClearHandler"},
    {kValUndefined, "PrintObject"},
    {kValObject, "GetNamedChanel"},
    {kValUndefined, "ClrRmtStubs"},
    {kValObject, "ClrRmtOnRelease"},
    {kValUndefined, "ShowKTCOMError"},
    {kValBool, "ReadByte"},
    {kValBool, "WriteByte"},
    {kValBool, "CreateMarkObj"},
    {kValBool, "ReadMarkObj"},
    {kValObject, "GetObjProps"},
    {kValObject, "GetObjMethods"},
};

}  // namespace

IRCW* ktcomThreadRcw() {
  ktlHostMsg(kMsgKtcomPrepare, nullptr);
  KtlKtcomEnvReq req{};
  ktlHostMsg(kMsgKtcomEnvironment, &req);
  // The RCW over a host's environment is not built yet: no environment is
  // ever taken up.
  return nullptr;
}

ScriptModule* ktcomRcwModule(ScriptThreadState* st) {
  if (!st) return nullptr;
  ScriptThreadState* before = ktlSwitchState(st);
  ScriptModule* m = ktlFindModule("RCW");
  if (!m) {
    ktlNewModule(st, nullptr, &m, true, nullptr, "RCW");
    if (m) {
      ScriptModule* cur = ktlSetCurModule(m);
      m->moduleType = kInternalModule;
      ScriptModule* chain = std::exchange(st->importChain, m);
      for (const RcwName& n : kNames) ktlAddProc(n.result, n.name, biRcw, 0);
      st->importChain = chain;
      ktlSetCurModule(cur);
      ktlAddModule(m);
    }
  }
  ktlSwitchState(before);
  return m;
}
