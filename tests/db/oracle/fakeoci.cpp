// A stand-in for the Oracle client library, found on the loader path under
// its real name: the one character-set call, answering the client character
// set id from KT_FAKE_OCI_CHARSET (152, RU8PC866, when it is not set).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" __attribute__((visibility("default"))) int OCINlsEnvironmentVariableGet(
    void* value, size_t size, uint16_t item, uint16_t, size_t* written) {
  constexpr uint16_t kCharsetId = 93;
  if (item != kCharsetId || size < sizeof(uint16_t)) return -1;
  const char* text = std::getenv("KT_FAKE_OCI_CHARSET");
  uint16_t id = static_cast<uint16_t>(text ? std::atoi(text) : 152);
  std::memcpy(value, &id, sizeof id);
  if (written) *written = sizeof id;
  return 0;
}
