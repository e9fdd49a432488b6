/*
 * Counts references so that the first bind loads the mapper and the last unbind releases it. A
 * first bind that fails still holds its reference, so each bind needs its unbind, and no new load
 * is tried until the count is back at zero.
 */
#include "core/cpbinding.h"

#include "core/codepage.h"
#include "core/cpstate.h"
#include "os/osmodule.h"

namespace {

int references = 0;
void* library = nullptr;
bool bound = false;

}  // namespace

void cpBindMapper() {
  if (references++ != 0) return;
  if (sysPlatformId() != 4) return;
  void* lib = osModuleLoad("cpmapper.dll");
  if (!lib) return;
  auto entry = reinterpret_cast<CpGetInterfaceFn>(osModuleSymbol(lib, kCpMapperEntry));
  const CpMapperInterface* r = entry ? entry() : nullptr;
  if (!r || r->valid < 1) {
    osModuleFree(lib);
    return;
  }
  cpInstallRecord(*r);
  library = lib;
  bound = true;
}

void cpUnbindMapper() {
  if (references == 0) return;
  if (--references != 0) return;
  if (!library) return;
  cpRestoreDefaultRecord();
  bound = false;
  osModuleFree(library);
  library = nullptr;
}

bool cpMapperBound() { return bound; }
