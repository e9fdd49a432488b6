// Loading, binding and freeing extension libraries.
#include "ktl/ktlextlib.h"

#include <strings.h>

#include <cstring>
#include <map>

#include "ktl/ktlapi.h"
#include "ktl/ktlservices.h"
#include "os/osmodule.h"

namespace {

using SetCallBacksFn = int (*)(void* const* table);
using DlmMainFn = int (*)(int, int);

// The module name without a ".D32" extension (any case).
std::string baseName(const char* name) {
  std::string base = name ? name : "";
  // The length test keeps a name that is nothing but the extension: "Tools.D32" has 9 characters
  // and becomes "Tools", while ".D32" has 4 and stays whole.
  if (base.size() > 4 && strcasecmp(base.c_str() + base.size() - 4, ".d32") == 0)
    base.resize(base.size() - 4);
  return base;
}

// Orders names without regard to case, so "Tools" and "TOOLS" are one key and a lookup needs no
// folding of its own.
struct NoCase {
  bool operator()(const std::string& a, const std::string& b) const {
    return strcasecmp(a.c_str(), b.c_str()) < 0;
  }
};
std::map<std::string, KtlExtLibBuiltin, NoCase>& builtins() {
  // Built at the first call, so a registration made during static initialisation finds the table
  // ready, whichever source file starts first.
  static std::map<std::string, KtlExtLibBuiltin, NoCase> table;
  return table;
}

}  // namespace

void ktlExtLibBuiltinAdd(const char* name, KtlExtLibBuiltin functions) {
  // An entry without a name or an init function is dropped silently; a second one under an equal
  // name replaces the first.
  if (name && *name && functions.init) builtins()[baseName(name)] = functions;
}

bool ktlExtLibBuiltin(const char* name, KtlExtLibBuiltin* out) {
  const auto it = builtins().find(baseName(name));
  if (it == builtins().end()) return false;
  *out = it->second;
  return true;
}

std::string ktlExtLibFind(const char* moduleName, const char* macroPath) {
  const std::string base = baseName(moduleName);
  // A '/' is refused so that the name cannot lead out of the listed directories.
  if (base.empty() || base.find('/') != std::string::npos || !macroPath) return "";
  return ktlFindInDirList(macroPath, "lib" + base + ".so", true);
}

int32_t ktlExtLibOpen(void** handle, const char* path) {
  *handle = nullptr;
  // A bare name would reach the loader's own search; only a path is taken.
  if (!path || !std::strchr(path, '/')) return kExtLibCannotLoad;
  void* lib = osModuleLoad(path);
  if (!lib) return kExtLibCannotLoad;
  auto setCallBacks = reinterpret_cast<SetCallBacksFn>(osModuleSymbol(lib, "KtlSetCallBacks"));
  int32_t status = kExtLibNoCallBacks;
  if (setCallBacks) {
    // The unsigned subtraction tests both ends of the range at once: 1 gives 0 and 309 gives 308,
    // which pass, while 0 wraps to 4294967295 and a negative answer also lands far above 308.
    const uint32_t answer = uint32_t(setCallBacks(ktlApiTable()));
    status = answer - 1 > 308 ? kExtLibBadVersion : 0;
  }
  if (status != 0) {
    osModuleFree(lib);
    return status;
  }
  *handle = lib;
  return 0;
}

int32_t ktlExtLibLoad(void** handle, const char* path) {
  if (const int32_t status = ktlExtLibOpen(handle, path)) return status;
  auto dlmMain = reinterpret_cast<DlmMainFn>(osModuleSymbol(*handle, "DlmMain"));
  if (!dlmMain || dlmMain(1, 0) == 0) return 0;
  ktlExtLibFree(*handle);
  *handle = nullptr;
  return kExtLibRefused;
}

int32_t ktlExtLibProc(void* handle, const char* entry, void** function) {
  void* fn = handle && entry ? osModuleSymbol(handle, entry) : nullptr;
  if (!fn) return kExtLibNoEntry;
  *function = fn;
  return 0;
}

int32_t ktlExtLibUnload(void* handle) {
  if (!handle) return kExtLibNoEntry;
  // DlmMain has to run before the free, as its code goes with the library.
  if (auto dlmMain = reinterpret_cast<DlmMainFn>(osModuleSymbol(handle, "DlmMain"))) dlmMain(0, 0);
  return ktlExtLibFree(handle);
}

int32_t ktlExtLibFree(void* handle) {
  if (!handle) return kExtLibNoEntry;
  osModuleFree(handle);
  return 0;
}
