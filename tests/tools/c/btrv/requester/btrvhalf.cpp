// A requester library that exports BTRCALL alone, built only for the tests:
// the gate must refuse it and unload it again.
#include <cstdint>

extern "C" __attribute__((visibility("default"))) int16_t BTRCALL(uint16_t, void*, void*, uint32_t*,
                                                                  void*, uint8_t, int8_t) {
  return 0;
}
