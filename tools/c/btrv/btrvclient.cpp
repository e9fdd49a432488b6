// The client slots: a map of 1024 bits under the call lock, and the stop
// that ends a client at the record manager before its slot is freed.
#include <bit>
#include <iterator>

#include "btrv/btrvcall.h"
#include "btrv/btrvcalllock.h"

namespace {

constexpr int32_t kStatusBadHandle = -14;
constexpr int32_t kStatusBadId = -15;
constexpr int32_t kStatusNoSlot = -16;
constexpr int32_t kNotAllocated = -2;
constexpr uint32_t kIdBase = 0x62620000;

// Bit n set: slot n + 1 is allocated.
uint32_t slotMap[kBtrvMaxClients / 32];

// Releases the lock on every return path. As the lock is recursive, a holder can call functions
// here that take it again.
class CallLockHeld {
 public:
  CallLockHeld() { btrvCallLockEnter(); }
  ~CallLockHeld() { btrvCallLockLeave(); }
  CallLockHeld(const CallLockHeld&) = delete;
  CallLockHeld& operator=(const CallLockHeld&) = delete;
};

// Slot 33 is bit 0 of word 1. Slot 0 would give a negative shift, so it must be ruled out
// beforehand.
uint32_t bitOf(uint16_t slot) { return 1u << ((slot - 1) % 32); }
uint32_t& wordOf(uint16_t slot) { return slotMap[(slot - 1) / 32]; }

// Under the call lock.
bool allocated(uint16_t slot) {
  // The range tests come first so that a bad slot never indexes the map.
  return slot >= 1 && slot <= kBtrvMaxClients && (wordOf(slot) & bitOf(slot));
}

// For a slot other than 0 its bit must still be set, because the gate refuses an unallocated slot
// with -14.
int32_t stopClient(uint16_t slot) {
  unsigned char pos[128] = {};
  uint32_t len = 0;
  return btrvCall(kBtrvOpStop, pos, nullptr, &len, nullptr, 0, 0, slot);
}

}  // namespace

int32_t btrvClientIdOf(uint16_t slot) {
  if (slot == kBtrvDefaultClient) return 0;
  if (slot > kBtrvMaxClients) return kNotAllocated;
  CallLockHeld held;
  return allocated(slot) ? static_cast<int32_t>(kIdBase + slot - 1) : kNotAllocated;
}

int32_t btrvMakeClientId(BtrvClientId* id, uint16_t slot) {
  if (!id) return kStatusBadId;
  *id = BtrvClientId{};
  // The record is already zeroed, which is the complete answer for the default client and also
  // what a refused slot leaves behind.
  if (slot == kBtrvDefaultClient) return 0;
  const int32_t number = btrvClientIdOf(slot);
  if (number == kNotAllocated) return kStatusBadHandle;
  id->marker[0] = static_cast<uint8_t>(number >> 24);
  id->marker[1] = static_cast<uint8_t>(number >> 16);
  // The low byte goes first: slot 1024 has the number 0x626203FF and stores FF 03.
  id->number[0] = static_cast<uint8_t>(number);
  id->number[1] = static_cast<uint8_t>(number >> 8);
  return 0;
}

uint16_t btrvAllocClient(const char* name, int32_t* code) {
  int32_t result = 0;
  uint16_t slot = kBtrvDefaultClient;
  if (name) {
    CallLockHeld held;
    result = kStatusNoSlot;
    slot = kBtrvNoClient;
    for (uint32_t w = 0; w < std::size(slotMap); ++w) {
      if (slotMap[w] == ~0u) continue;
      // Counting the trailing ones finds the lowest clear bit: a word ending in 0111 gives bit 3,
      // so slot 4 in word 0. Full words are skipped above because a count of 32 would be an
      // invalid shift.
      const int bit = std::countr_one(slotMap[w]);
      slotMap[w] |= 1u << bit;
      slot = static_cast<uint16_t>(w * 32 + bit + 1);
      result = 0;
      break;
    }
  }
  if (code) *code = result;
  return slot;
}

int32_t btrvFreeClient(uint16_t slot) {
  if (slot == kBtrvDefaultClient) return stopClient(slot);
  if (slot > kBtrvMaxClients) return kStatusBadHandle;
  CallLockHeld held;
  if (!allocated(slot)) return kStatusBadHandle;
  const int32_t status = stopClient(slot);
  // Cleared whatever the stop answered, so a failed stop does not keep the slot taken.
  wordOf(slot) &= ~bitOf(slot);
  return status;
}

void btrvStopAllClients() {
  {
    CallLockHeld held;
    // The unsigned counter ends the loop on reaching 0, before it could wrap.
    for (uint16_t slot = kBtrvMaxClients; slot >= 1; --slot) {
      if (!allocated(slot)) continue;
      stopClient(slot);
      wordOf(slot) &= ~bitOf(slot);
    }
  }
  // Stopped last and outside the guard's scope; the default client has no bit in the map to clear.
  stopClient(kBtrvDefaultClient);
}
