/*
 * Ties the record layer into a program's start and end. bappInit sets the layer up and bappDone
 * takes it down, while bappStart opens the console runtime and then puts the two exception
 * handlers in place. Both handlers and bappDone roll back through one helper that looks at the
 * in-transaction flag. The start flag, the user pointer and the replaced handlers are plain
 * file-level variables without a lock.
 */
#include "ui/data/frame/bappframe.h"

#include <cstring>
#include <exception>
#include <string>

#include "appsvc/bapp.h"
#include "btrv/btrvcall.h"
#include "btrv/btrvfile.h"
#include "btrv/btrvreq.h"
#include "btrv/btrvthread.h"
#include "btrv/btrvtrn.h"
#include "btrv/dict/dict.h"
#include "btrv/trnlog.h"
#include "money/cp866lit.h"
#include "sysexc/sysexc.h"
#include "trace/kttrace.h"
#include "ui/app/appbreak.h"
#include "ui/app/appexit.h"
#include "ui/app/appopen.h"
#include "ui/app/ktrtl.h"
#include "ui/data/browse/btrverror.h"
#include "ui/data/frame/trnmgr.h"
#include "ui/format/fmtlib.h"

namespace {

constexpr BtrvOp kOpSetDirectory = 17;
constexpr int kBadFolderExitCode = 5;
constexpr auto kBadFolder = cp866Lit("Ошибка при установке рабочего оглавления");

bool started = false;
void* userData = nullptr;
ExcFatalHook previousFatal = nullptr;
std::terminate_handler previousTerminate = nullptr;

void noBreakAction() {}

void traceException(const char* op, const std::string& text) {
  // The text goes in as an argument of "%s", so percent signs in an exception message are not read
  // as directives.
  if (TraceObj* t = rtlToolsTrace())
    t->trace(t, "c\\bapp", 0, "Exception", op, 4, "%s", text.c_str());
}

void abortOpenTransaction() {
  if (*btrvInTransactionPtr()) btrvAbortTran();
}

// The working folder as the default client's base for relative names.
void setWorkDir(const char* workDir) {
  std::string key = workDir;
  int32_t status = 0;
  // The terminator counts: a path of 254 characters makes 255 and is passed on, one of 255 makes
  // 256 and gets status 35 without a call. Both kinds of failure end in the same message and exit.
  if (key.size() + 1 > 255) {
    status = 35;
  } else {
    unsigned char pos[128] = {};
    uint32_t len = 0;
    status = btrvCall(kOpSetDirectory, pos, nullptr, &len, key.data(),
                      static_cast<int32_t>(key.size() + 1), 0, 0);
  }
  if (status == 0) return;
  btrvShowStatus(kBadFolder.data(), status);
  appExit(0, kBadFolderExitCode);
}

}  // namespace

int bappInit() {
  btrvLoadReqSettings(nullptr);
  // This comes before the resource manager is registered, because the manager's name is chosen by
  // bappSqlMode.
  if (btrvReqSettings()->reqType == kBappSqlReqType) bappSqlMode = true;
  fmtLibSetPackedMode(!bappSqlMode);
  // A failure here does not cut the start short; the remaining steps still run and -1 is answered
  // at the end.
  const bool dictionary = dictInit() != 0;
  if (trnMgrAttach()) resMgrRegisterMain();
  InitTrnLogEx("BtrieveSource", "MdbSource");
  brkSetCallback(noBreakAction);
  return dictionary ? 0 : -1;
}

void bappDone() {
  // The rollback comes first, while the files and clients are still open.
  abortOpenTransaction();
  btrvNotifyOp(kBtrvOpStop, -1);
  btrvCloseAll();
  dictDone();
  resMgrUnregisterAll();
  CloseTrnLog();
  if (started) btrvStopAllClients();
  btrvReqRelease();
}

void bappStart(int32_t a, const char* description, int32_t b, const char* library,
               const char* helpFile, const char* workDir) {
  appOpen(a, description, b, library, helpFile);
  started = true;
  if (workDir) setWorkDir(workDir);
  trnMgrLoad();
  resMgrRegisterMain();
  // A second start must not make the handlers their own predecessors.
  const ExcFatalHook fatal = excSetFatalHook(bappFatalHandler);
  if (fatal != bappFatalHandler) previousFatal = fatal;
  const std::terminate_handler terminate = std::set_terminate(bappTerminateHandler);
  if (terminate != bappTerminateHandler) previousTerminate = terminate;
}

bool bappIsStarted() { return started; }

// The trace line is cut at 511 characters and shows a null message as empty, but the previous hook
// gets the message as it came, null included.
void bappFatalHandler(int32_t kind, uint32_t code, const char* message) {
  char text[512];
  std::snprintf(text, sizeof text, "FatalHandler(code = %d, nativeCode = 0x%0X, mes = %s) call",
                kind, code, message ? message : "");
  traceException("Fatal", text);
  abortOpenTransaction();
  if (previousFatal) previousFatal(kind, code, message);
}

void bappTerminateHandler() {
  traceException("Terminate", "TerminateHandler() call");
  abortOpenTransaction();
  if (previousTerminate) previousTerminate();
  // Reached when there is no previous handler or it returned, since a terminate handler must not
  // return.
  std::abort();
}

void bappSetUserData(void* value) { userData = value; }
void* bappGetUserData() { return userData; }
