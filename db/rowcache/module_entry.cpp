// The module's one export: the interface record of the named driver and
// interface, or null when either is not available.
#include "ktdproto.h"
#include "ktdrvmgr.h"

extern "C" const tagKTDModuleInterface* KTDGetModuleInterface(const char* interfaceName,
                                                              const char* moduleName) {
  ktd::KTDDrv* driver = ktd::ktdCurrentDriver();
  return driver != nullptr ? driver->GetModuleInterface(interfaceName, moduleName) : nullptr;
}
