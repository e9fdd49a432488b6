/*
 * Brings the parts of the runtime up on the first KTRTLInit and takes them down when the count
 * returns to zero. firstStart's answer is kept for later callers, and each way of ending passes
 * through KTRTLDone to lastDone. The trace pointer and the channel reference flag record what the
 * start really obtained.
 */
#include "ui/app/ktrtl.h"

#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <utility>

#include "app/apparams.h"
#include "btrv/btrvcalllock.h"
#include "btrv/btrvfile.h"
#include "btrv/btrvthread.h"
#include "console/rtluser.h"
#include "money/inwords.h"
#include "numeric/numeric96.h"
#include "sys/mdbop.h"
#include "trace/kttrace.h"
#include "ui/app/appseams.h"
#include "ui/app/exitproc.h"
#include "ui/app/extview.h"
#include "ui/con/coninput.h"
#include "ui/engine/refresh.h"
#include "ui/hostseam.h"
#include "ui/term/conterm.h"
#include "ui/term/termwait.h"

namespace {

const char kSource[] = "c\\conapp";

int startCount = 0;
int firstResult = 0;
TraceObj* toolsTrace = nullptr;
bool mdbOpReference = false;  // the start took one on the shared channel

void traceStep(const char* op, const char* text) {
  if (toolsTrace) toolsTrace->trace(toolsTrace, kSource, __LINE__, "ToolsTrace", op, 4, "%s", text);
}

void useOlderDecimalConverters() {
  const char* value = appParamGet("USE_OLD_DB_CONVERT");
  if (value && (value[0] == 'Y' || value[0] == 'y')) numericSetPortableMode(0);
}

int firstStart() {
  conTermInitHook();
  termWaitInstall();
  extViewInstall();
  rtlUserNumber = static_cast<int32_t>(getpid());
  appSeams.toolsSettingsInit();
  btrvStatusInit();
  btrvFileListInit();
  btrvCallLockInit();
  // Until this call insert refuses every procedure with -1, so it comes before the panel and bapp
  // starts.
  exitListInit();
  inWordsInit("locale.ini");
  std::srand(static_cast<unsigned>(std::time(nullptr)));
  tzset();
  hostPublishScreenApi();
  conSetIdleProc(uiIdleStep);
  // Leaving here skips bappInit and both trace channels. The count is already raised, so a
  // KTRTLDone is still needed.
  if (const int panels = appSeams.PanelInit()) return panels;
  const int result = appSeams.bappInit();
  toolsTrace = KTTraceInit("ToolsTrace");
  rtMdbOpOpen();
  mdbOpReference = true;
  traceStep("Init", "KTRTLInit()");
  useOlderDecimalConverters();
  return result;
}

void lastDone() {
  inWordsDone();
  appSeams.bappDone();
  appSeams.PanelDone();
  traceStep("Release", "KTRTLDone()");
  rtlReleaseToolsTrace();
  // The exchange clears the flag, so a start cut short by PanelInit gives back no reference and
  // the next start begins with none.
  if (std::exchange(mdbOpReference, false)) rtMdbOpClose();
  exitListDone();
  btrvCallLockDone();
  btrvFileListDone();
  btrvStatusDone();
}

}  // namespace

int KTRTLInit() {
  // The count is 1 before firstStart runs, so a nested call does not start the runtime a second
  // time.
  if (startCount++ == 0) firstResult = firstStart();
  return firstResult;
}

int KTRTLDone() {
  if (startCount == 0) return 0;
  if (--startCount == 0) lastDone();
  return 0;
}

void KTRTLDoneModule(intptr_t key) {
  // Entries added without a key carry 0, so that key would run all of them. This comes before
  // KTRTLDone because the last one clears the list.
  if (key != 0) exitListRemoveKey(key);
  KTRTLDone();
}

void KTRTLDoneAll() {
  if (startCount == 0) return;
  // A count of 3 is set to 1, so the single KTRTLDone below reaches zero and ends the runtime.
  startCount = 1;
  KTRTLDone();
}

TraceObj* rtlToolsTrace() { return toolsTrace; }
TraceObj* rtlMdbTrace() { return rtMdbOpChannel(); }

void rtlReleaseToolsTrace() {
  KTTraceRelease(toolsTrace);
  toolsTrace = nullptr;
}
