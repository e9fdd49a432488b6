// Entry of the code-page translation library "Unicode translation library
// (TAJIK)", based on CP866 and CP1251, version 1.0.0.2.  It keeps no state:
// GetInterface hands out one constant record.
#include "core/cpmapperintf.h"
#include "cpmapconvert.h"

namespace {

constexpr CpMapperInterface kInterface = {
    1, {0, 1, 866, 1251}, 0x0419, &cpmapperWideToMulti, &cpmapperMultiToWide};

}  // namespace

extern "C" __attribute__((visibility("default"))) const CpMapperInterface* GetInterface() {
  return &kInterface;
}
