// The console's seams led to the script host.
#include "ktl/host/ktlmainhost.h"
#include "ui/hostseam.h"

namespace {

bool noTermAttached() { return false; }
int swapDebugBreakMode(int value) {
  TKTLMainHost& h = mainHost();
  const int before = h.debugBreakMode;
  h.debugBreakMode = value;
  return before;
}
int pcodeMode() { return mainHost().pcodeMode; }

}  // namespace

void hostInstallSeams() {
  appServerMode = hostServerMode;
  hostTermAttached = noTermAttached;
  hostPublishScreenApi = hostFillExtSlots;
  hostSiteWord = hostGetSiteWord;
  hostMacroPath = hostGetMacroPath;
  hostFindMacro = hostFindMacroFile;
  hostSetDebugBreakMode = swapDebugBreakMode;
  hostPcodeMode = pcodeMode;
}
