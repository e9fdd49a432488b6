// libparmsync.so: UpdateRegistry, and what the library's load and unload
// stand for (the application object's start and exit).
#include <cstdint>

#include "registryrun.h"

extern "C" __attribute__((visibility("default"))) int32_t UpdateRegistry(
    const char* user, const char* password, const char* connect, const char* target,
    const char* scriptFolder, const char* workFolder, const char* dist) {
  return UpdateRegistryRun(user, password, connect, target, scriptFolder, workFolder, dist);
}

// A run that never ended leaves its protocol and connection to the unload.
__attribute__((destructor)) static void endLibrary() { EndRegistryRun(); }
