// A library under cpmapper's name that the binding must not accept.
#include "core/cpmapperintf.h"

#ifdef BADMAPPER_INVALID
namespace {
constexpr CpMapperInterface kInvalid = {0, {0, 1, 866, 1251}, 0x0419, nullptr, nullptr};
}
extern "C" __attribute__((visibility("default"))) const CpMapperInterface* GetInterface() {
  return &kInvalid;
}
#else
extern "C" __attribute__((visibility("default"))) int NotTheEntry() { return 1; }
#endif
