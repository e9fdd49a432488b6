// The records of the module's interfaces, static and never freed.
#include <cstring>

#include "slots.h"

namespace {

const tagKTDModuleInterface kInterfaces[] = {
    {"IKTEnv", nullptr, 1, 0, &odbcEnvTable},
    {"IKTCon", nullptr, 1, 0, &odbcConTable},
    {"IKTCmd", nullptr, 1, 0, &odbcCmdTable},
    {nullptr, nullptr, 0, 0, nullptr},
};

}  // namespace

const tagKTDModuleInterface* odbcInterface(const char* name) {
  if (!name) return nullptr;
  for (const tagKTDModuleInterface* rec = kInterfaces; rec->interfaceName; ++rec)
    if (std::strcmp(rec->interfaceName, name) == 0) return rec;
  return nullptr;
}
