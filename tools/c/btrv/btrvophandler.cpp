// The operation handlers: a list made at the first registration, called in
// registration order, never from inside one another.
#include <cstddef>
#include <new>

#include "btrv/btrvtrn.h"
#include "lists/ringlist.h"

namespace {

struct HandlerEntry {
  // ringInit is given this member's offset.
  RingLink link;
  BtrvOpHandler handler;
  int32_t client;
  intptr_t user;
};

RingList handlers;
bool made = false;
// Above 0 while handlers run; btrvNotifyOp then returns at once, so an operation made by a handler
// is not reported.
int32_t notifying = 0;

// A client of -1 on either side matches any other; otherwise only the low 16 bits count, so
// 0x10005 matches 5.
bool clientsMatch(int32_t a, int32_t b) {
  return a == -1 || b == -1 || static_cast<uint16_t>(a) == static_cast<uint16_t>(b);
}

struct Wanted {
  BtrvOpHandler handler;
  int32_t client;
  intptr_t user;
};

int sameEntry(void* element, void* wanted) {
  const auto* e = static_cast<const HandlerEntry*>(element);
  const auto* w = static_cast<const Wanted*>(wanted);
  return e->handler == w->handler && e->user == w->user && clientsMatch(e->client, w->client);
}

HandlerEntry* find(const Wanted& wanted) {
  // The list is not initialised before the first registration, so it must not be searched.
  if (!made) return nullptr;
  return static_cast<HandlerEntry*>(ringFind(&handlers, sameEntry, const_cast<Wanted*>(&wanted)));
}

struct Notice {
  int32_t op;
  int32_t client;
};

int tell(void* element, void* notice) {
  const auto* e = static_cast<const HandlerEntry*>(element);
  const auto* n = static_cast<const Notice*>(notice);
  if (clientsMatch(e->client, n->client)) e->handler(n->op, n->client, e->user);
  return 0;
}

}  // namespace

int32_t btrvAddOpHandler(BtrvOpHandler handler, int32_t client, intptr_t user) {
  if (!made) {
    ringInit(&handlers, RING_NOT_OWNER, offsetof(HandlerEntry, link));
    made = true;
  }
  // A match counts as already registered: with an entry for client -1, adding the same handler and
  // user for client 5 answers 0 and adds nothing.
  if (find({handler, client, user})) return 0;
  auto* entry = new (std::nothrow) HandlerEntry{{nullptr}, handler, client, user};
  if (!entry) return -1;
  ringAppend(&handlers, entry);
  return 0;
}

int32_t btrvDelOpHandler(BtrvOpHandler handler, int32_t client, intptr_t user) {
  // Removes one entry a call; client -1 can match an entry registered for a specific client.
  HandlerEntry* entry = find({handler, client, user});
  if (!entry) return -1;
  ringRemove(&handlers, entry);
  delete entry;
  return 0;
}

void btrvNotifyOp(int32_t op, int32_t client) {
  if (!made || notifying > 0) return;
  ++notifying;
  Notice notice{op, client};
  ringForEach(&handlers, tell, &notice);
  --notifying;
}
