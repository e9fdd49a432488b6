// KTDGetModuleInterface: the one export of odbcgate.  It hands out the static
// records of the module's interfaces by exact, case-sensitive name; the
// module name is not looked at.
#include "slots.h"

extern "C" const tagKTDModuleInterface* KTDGetModuleInterface(const char* interfaceName,
                                                              const char*) {
  return odbcInterface(interfaceName);
}
