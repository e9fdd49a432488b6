// KTDGetModuleInterface: the one export of odbcgate.  It hands out the static
// records of the module's interfaces by exact, case-sensitive name; the
// module name is not looked at.
#include <cstring>

#include "slots.h"

namespace {

const tagKTDModuleInterface kInterfaces[] = {
    {"IKTEnv", nullptr, 1, 0, &odbcEnvTable},
    {"IKTCon", nullptr, 1, 0, &odbcConTable},
    {nullptr, nullptr, 0, 0, nullptr},
};

}  // namespace

extern "C" const tagKTDModuleInterface* KTDGetModuleInterface(const char* interfaceName,
                                                              const char*) {
  if (!interfaceName) return nullptr;
  for (const tagKTDModuleInterface* rec = kInterfaces; rec->interfaceName; ++rec)
    if (std::strcmp(rec->interfaceName, interfaceName) == 0) return rec;
  return nullptr;
}
