// The exported entries: every call finds its client and is served there.
// The default client (BTRCALL, or an all-zero identifier) and each other
// 16-byte identifier are clients of their own, made on first use.
#include <array>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include "btrclient.h"
#include "btrstatus.h"
#include "ktbtrv.h"

namespace {

using ClientId = std::array<uint8_t, 16>;

// Guards only the map in registered(); it is released before the call is served, so a long wait in
// one client does not hold up the lookup of another.
std::mutex registryMutex;

// Entries are added and not removed, and the map itself is never deleted. The returned reference
// therefore stays good after the lock is let go, and also while static objects are destroyed at
// exit.
BtrClient& registered(const ClientId& key) {
  static std::map<ClientId, std::unique_ptr<BtrClient>>* clients =
      new std::map<ClientId, std::unique_ptr<BtrClient>>;
  std::lock_guard<std::mutex> lock(registryMutex);
  auto& slot = (*clients)[key];
  if (!slot) slot = std::make_unique<BtrClient>();
  return *slot;
}

// The default client is found without the registry's lock.
BtrClient& clientOf(const uint8_t* id) {
  // The language runs this initialiser once even when threads race to it, so the lock in
  // registered() is taken for the default client on the first call only.
  static BtrClient& defaultClient = registered(ClientId{});
  ClientId key{};
  if (id) memcpy(key.data(), id, key.size());
  return key == ClientId{} ? defaultClient : registered(key);
}

int16_t serve(uint16_t op, void* pos, void* data, uint32_t* dataLen, void* key, uint8_t keyLen,
              int8_t keyNum, const uint8_t* clientId) {
  BtrCall c{op,
            static_cast<uint8_t*>(pos),
            static_cast<uint8_t*>(data),
            dataLen,
            static_cast<uint8_t*>(key),
            keyLen,
            keyNum,
            0};
  // The callers are extern "C" entries, and no exception may leave them into code that cannot
  // unwind it. Whatever is thrown, an allocation failure or anything else, comes back as the same
  // status.
  try {
    return clientOf(clientId).call(c);
  } catch (...) {
    return kBtrOutOfMemory;
  }
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int16_t BTRCALL(uint16_t op, void* pos,
                                                                  void* data, uint32_t* dataLen,
                                                                  void* key, uint8_t keyLen,
                                                                  int8_t keyNum) {
  return serve(op, pos, data, dataLen, key, keyLen, keyNum, nullptr);
}

extern "C" __attribute__((visibility("default"))) int16_t BTRCALLID(uint16_t op, void* pos,
                                                                    void* data, uint32_t* dataLen,
                                                                    void* key, uint8_t keyLen,
                                                                    int8_t keyNum,
                                                                    const uint8_t clientId[16]) {
  return serve(op, pos, data, dataLen, key, keyLen, keyNum, clientId);
}
