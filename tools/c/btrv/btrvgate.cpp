// btrvCall and btrvCallEx: one path through binding, names, identifiers,
// hooks and the requester.
#include <strings.h>

#include <atomic>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "btrv/btrvcall.h"
#include "btrv/btrvcalllock.h"
#include "btrv/btrvrequester.h"
#include "files/fsapi.h"

namespace {

constexpr int32_t kStatusInvalidName = 11;
constexpr int32_t kStatusInactive = 20;
constexpr int32_t kStatusBadHandle = -14;
constexpr int32_t kStatusBadId = -15;
constexpr int32_t kMaxKeyLen = 255;

#ifndef KT_ISAMGATE
constexpr int32_t kHookDidIt = -8;

std::atomic<BtrvPreHook> preHook{nullptr};
std::atomic<BtrvPostHook> postHook{nullptr};
#endif

bool hasRequesterPrefix(const char* name) { return strncasecmp(name, "btrv:", 5) == 0; }

// The name an open or create sends: the full path, quoted when it holds a
// blank.  11 when the path does not fit the system's limit; a full path
// that cannot be made leaves the name as it was.
int32_t sendName(std::string& out, const char* name) {
  char* full = fsFullPath(nullptr, name, 0);
  if (!full) return 0;
  const size_t len = std::strlen(full);
  if (len + 1 > PATH_MAX) {
    std::free(full);
    return kStatusInvalidName;
  }
  out = std::strchr(full, ' ') ? "\"" + std::string(full) + "\"" : std::string(full);
  std::free(full);
  return 0;
}

// Binds on the first call that needs the requester; btrvCallEx binds under
// the call lock, testing the binding again inside it.
BtrvRequester requester(bool locked) {
  BtrvRequester r = btrvRequesterIfBound();
  if (r.call) return r;
  if (!locked) return btrvRequester();
  btrvCallLockEnter();
  r = btrvRequester();
  btrvCallLockLeave();
  return r;
}

int32_t gate(BtrvOp op, void* pos, void* data, uint32_t* dataLen, void* key, int32_t keyLen,
             int32_t keyNum, uint16_t slot, const BtrvClientId* ownId, bool ex) {
  uint32_t len = dataLen ? *dataLen : 0;
  if (!btrvRequesterIfBound().call && op == kBtrvOpStop) return 0;
  // Before the runtime's start (or after its end) the record manager is not
  // there for the program: its statuses and files were never set up.
  if (btrvCallLockRefs() == 0) return kStatusInactive;
  const BtrvRequester r = requester(ex);
  if (!r.call) return kStatusInactive;

  std::string name;
  if ((op == kBtrvOpOpen || op == kBtrvOpCreate) && key &&
      !hasRequesterPrefix(static_cast<const char*>(key))) {
    if (int32_t rc = sendName(name, static_cast<const char*>(key))) return rc;
    if (!name.empty()) {
      key = name.data();
      keyLen = static_cast<int32_t>(name.size() + 1);
    }
  }
  keyLen = keyLen < 0 ? 0 : keyLen > kMaxKeyLen ? kMaxKeyLen : keyLen;

  BtrvClientId idRecord;
  const BtrvClientId* id = nullptr;
  if (slot != kBtrvDefaultClient) {
    if (ex && slot == kBtrvOwnClientId) {
      if (!ownId) return kStatusBadId;
      idRecord = *ownId;
    } else if (btrvMakeClientId(&idRecord, slot) != 0) {
      return kStatusBadHandle;
    }
    id = &idRecord;
  }

#ifndef KT_ISAMGATE
  if (BtrvPreHook pre = preHook.load()) {
    int32_t answer = pre(op, pos, data, dataLen, key, keyLen, keyNum, id);
    if (answer == kHookDidIt) return 0;
    if (answer != 0) return answer;
  }
#endif
  if (op == kBtrvOpNotePosition) return 0;

  const auto rop = static_cast<uint16_t>(op);
  const auto rkeyLen = static_cast<uint8_t>(keyLen);
  const auto rkeyNum = static_cast<int8_t>(keyNum);
  const int16_t answer = id ? r.callId(rop, pos, data, &len, key, rkeyLen, rkeyNum,
                                       reinterpret_cast<const uint8_t*>(id))
                            : r.call(rop, pos, data, &len, key, rkeyLen, rkeyNum);
  const int32_t status = answer;
  if (dataLen) *dataLen = len;
#ifndef KT_ISAMGATE
  if (BtrvPostHook post = postHook.load())
    post(status, op, pos, data, dataLen, key, keyLen, keyNum, id);
#endif
  return status;
}

}  // namespace

int32_t btrvCall(BtrvOp op, void* pos, void* data, uint32_t* dataLen, void* key, int32_t keyLen,
                 int32_t keyNum, uint16_t slot) {
  return gate(op, pos, data, dataLen, key, keyLen, keyNum, slot, nullptr, false);
}

int32_t btrvCallEx(BtrvOp op, void* pos, void* data, uint32_t* dataLen, void* key, int32_t keyLen,
                   int32_t keyNum, uint16_t slot, const BtrvClientId* id) {
  return gate(op, pos, data, dataLen, key, keyLen, keyNum, slot, id, true);
}

#ifndef KT_ISAMGATE
BtrvPreHook btrvSetPreHook(BtrvPreHook hook) { return preHook.exchange(hook); }

BtrvPostHook btrvSetPostHook(BtrvPostHook hook) { return postHook.exchange(hook); }
#endif
