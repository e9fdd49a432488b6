/*
 * Keeps the process's one binding to the outside transaction manager and sends begin, commit and
 * abort through it. A binding may exist without an interface, so trnMgrBound and trnMgrInterface
 * answer different questions. The calls test the interface each time and turn its absence into a
 * failure status.
 */
#include "ui/data/frame/trnmgr.h"

#include <string>

#include "os/osmodule.h"
#include "ui/data/frame/kttrnmgr.h"

namespace {

constexpr const char* kLibrary = "kttrnmgr.dll";
constexpr const char* kEntry = "GetTrnMgr";
constexpr int32_t kTrnAlreadyStarted = 37;
constexpr int32_t kTrnNotSupported = 36;

struct TrnMgrBinding {
  void* module = nullptr;
  TrnMgrInterface* intf = nullptr;
};

TrnMgrBinding* binding = nullptr;

TrnMgrInterface* askEntry(void* module) {
  auto get = reinterpret_cast<GetTrnMgrFn>(osModuleSymbol(module, kEntry));
  return get ? get() : nullptr;
}

// Binds to a library that another module of the process has loaded, with a
// reference of the binding's own taken by the library's full path.
bool attachSteps(TrnMgrBinding& b) {
  if (b.intf) return true;
  void* loaded = osModuleFindLoaded(kLibrary);
  if (!loaded) return false;
  const std::string path = osModulePath(loaded);
  osModuleFree(loaded);
  void* own = path.empty() ? nullptr : osModuleLoad(path);
  if (!own) return false;
  TrnMgrInterface* intf = askEntry(own);
  if (!intf) {
    osModuleFree(own);
    return false;
  }
  // The old module is let go after the new one has given an interface, so a failed try leaves the
  // binding as it was.
  osModuleFree(b.module);
  b.module = own;
  b.intf = intf;
  return true;
}

}  // namespace

void trnMgrLoad() {
  if (binding) return;
  binding = new TrnMgrBinding;
  binding->module = osModuleLoad(kLibrary);
  binding->intf = askEntry(binding->module);
}

bool trnMgrAttach() {
  if (binding) return true;
  binding = new TrnMgrBinding;
  if (attachSteps(*binding)) return true;
  // Dropping the empty binding lets a later trnMgrLoad still load the library by name.
  trnMgrRelease();
  return false;
}

// Begin, commit and abort do not look for a library loaded later; this call does.
bool trnMgrAvailable() { return binding && attachSteps(*binding); }

int32_t trnMgrBegin(int32_t mode) {
  TrnMgrInterface* intf = trnMgrInterface();
  return intf && intf->begin(mode) == 0 ? 0 : kTrnAlreadyStarted;
}

int32_t trnMgrCommit() {
  TrnMgrInterface* intf = trnMgrInterface();
  return intf && intf->commit() == 0 ? 0 : kTrnNotSupported;
}

int32_t trnMgrAbort() {
  TrnMgrInterface* intf = trnMgrInterface();
  return intf && intf->abort() == 0 ? 0 : kTrnNotSupported;
}

bool trnMgrBound() { return binding != nullptr; }

TrnMgrInterface* trnMgrInterface() { return binding ? binding->intf : nullptr; }

// Resource managers have to be unregistered before this, as resMgrUnregisterAll does, because that
// goes through the interface.
void trnMgrRelease() {
  if (!binding) return;
  osModuleFree(binding->module);
  delete binding;
  binding = nullptr;
}
