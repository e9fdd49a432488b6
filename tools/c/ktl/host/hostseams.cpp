// The console's seams led to the script host.
#include <string>

#include "data/files/termfiles.h"
#include "files/fsname.h"
#include "ktl/host/hostaddins.h"
#include "ktl/host/hostchanel.h"
#include "ktl/host/hostrun.h"
#include "ktl/host/ktexts.h"
#include "ktl/host/ktlmainhost.h"
#include "ktl/host/toolsstart.h"
#include "ktl/host/vcscapture.h"
#include "ui/hostseam.h"
#include "ui/notify/ktlnotifytimer.h"

namespace {

// Joins the console's function-pointer seams to the script host. hostInstallSeams does the
// assignments, some straight to host functions and some to the small adapters here, which turn
// plain paths and untyped pointers into the entry, run record and error list the host takes. The
// seams are process-wide, so a second install overwrites the first. Swapping the debug break mode
// answers the previous value, which lets a caller put it back.
int swapDebugBreakMode(int value) {
  TKTLMainHost& h = mainHost();
  const int before = h.debugBreakMode;
  h.debugBreakMode = value;
  return before;
}
int pcodeMode() { return mainHost().pcodeMode; }

// The record browser's run: the output beside the script as its ".txt"
// file, the loaded callback as the entry.
struct Loaded {
  HostMacroLoaded call;
  void* argument;
};
int callLoaded(HostRunRecord*, void* argument) {
  auto* loaded = static_cast<Loaded*>(argument);
  if (loaded->call) loaded->call(nullptr, loaded->argument);
  return 0;
}
int runMacroFile(const char* path, const char* instance, int flags, HostMacroLoaded onLoaded,
                 void* argument) {
  if (!path || !*path) return 0;
  std::string dir, base;
  fsSplitPath(path, &dir, &base, nullptr);
  const std::string output = fsMakePath(dir.c_str(), base.c_str(), ".txt");
  // The pair lives in this frame and the entry holds its address, so the entry may be called only
  // until hostRunMacroFileIn returns.
  Loaded loaded{onLoaded, argument};
  return hostRunMacroFileIn(path, instance, output.c_str(), nullptr, HostEntry{callLoaded, &loaded},
                            nullptr, flags);
}

int runModule(const char* module, const char* output, int runFlag, void* errors) {
  HostRunRecord run;
  // The run gets a null instance name, and the cache is used only when hostIsInstanceActive
  // answers true for that same null name.
  return hostRunInInstance(module, output, nullptr, HostEntry{}, nullptr, &run,
                           hostIsInstanceActive(nullptr), runFlag, nullptr,
                           static_cast<TKTLErrorsList*>(errors), nullptr);
}

int compileModule(const char* module, const char* output, void* errors) {
  return hostCompileIn(module, output, static_cast<TKTLErrorsList*>(errors));
}

// Nothing is copied: the console gets the pointer hostInstanceRunRecord answers, seen as 32-bit
// words.
int32_t* uiCtx(const char* instance) {
  return reinterpret_cast<int32_t*>(hostInstanceRunRecord(instance));
}

}  // namespace

void hostInstallSeams() {
  appServerMode = hostServerMode;
  ktlSetTimerService(notifyTimerService());
  hostTermAttached = termAttached;
  hostPublishScreenApi = hostFillExtSlots;
  hostSiteWord = hostGetSiteWord;
  hostMacroPath = hostGetMacroPath;
  hostFindMacro = hostFindMacroFile;
  hostSetDebugBreakMode = swapDebugBreakMode;
  toolsInstallSeams();
  hostPcodeMode = pcodeMode;
  hostDoneCache = hostDoneCacheNow;
  hostRunMacroFile = runMacroFile;
  hostRunModule = runModule;
  hostCompileModule = compileModule;
  hostInstanceActive = hostIsInstanceActive;
  hostInstanceUiCtx = uiCtx;
  hostExtractTags = hostScriptTags;
  ktlFindProc = hostScriptFindProc;
  ktlArrayNew = hostScriptArrayNew;
  ktlArraySet = hostScriptArraySet;
  ktlCallProc = hostScriptCallProc;
  hostInstallChannels();
  hostInstallAddins();
  ktextsRegister();
  vcsAsyncAttach = [] { vcsAsyncAttachTable(); };
  vcsAsyncDetach = vcsAsyncDetachTable;
  // The whole text goes in as the name with a null value, so termSetVar sends it unchanged: "A=1"
  // here gives the same text as name "A" with value "1".
  hostTermSetEnv = [](const char* text) { termSetVar(text, nullptr); };
}
