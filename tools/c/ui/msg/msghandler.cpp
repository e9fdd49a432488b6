/*
 * Delivers messages to handlers registered by code, in order, until one answers 0 or more; a code
 * without a list goes to the catch-all handlers. Handlers may change the registry during a send,
 * so removal just nulls entries, and compact erases them when no send is running. msgHandlerInit
 * and msgHandlerDone are counted and must be paired. The first start and the last end clear the
 * lists, so handlers have to be added after the start.
 */
#include "ui/msg/msghandler.h"

#include <algorithm>
#include <map>
#include <utility>
#include <vector>

namespace {

struct Registry {
  // Per code its handlers in order of registration; null marks an entry
  // removed while a send was walking the list.
  std::map<int32_t, std::vector<MsgHandlerFn>> handlers;
  // Per code, how many sends are under way; this is what the nesting limit is compared with.
  std::map<int32_t, int32_t> running;
  bool on = false;
  int starts = 0;
  // 0 means no limit.
  int32_t limit = 0;
  int32_t filter = 0;
  MsgOverflowFn overflow = nullptr;
  int sending = 0;  // sends running now, of any code
  bool emptied = false;
};

Registry& registry() {
  static Registry r;
  return r;
}

void clearTables() {
  Registry& r = registry();
  r.handlers.clear();
  r.running.clear();
}

// Drops the entries emptied during the sends that just ended.
void compact() {
  Registry& r = registry();
  // Erasing during a send would shift the indexes of a walk in progress and make it skip handlers.
  if (r.sending || !r.emptied) return;
  r.emptied = false;
  for (auto it = r.handlers.begin(); it != r.handlers.end();) {
    std::erase(it->second, nullptr);
    // An empty list is dropped, so its code goes to the catch-all handlers again.
    it = it->second.empty() ? r.handlers.erase(it) : std::next(it);
  }
}

// Removes the handler's first entry, or every entry when all is set, from
// one code's list; true when any went.
bool removeFrom(std::vector<MsgHandlerFn>& list, MsgHandlerFn handler, bool all) {
  Registry& r = registry();
  bool removed = false;
  for (MsgHandlerFn& entry : list) {
    // A null handler matches every entry still in use.
    if (!entry || (handler && entry != handler)) continue;
    entry = nullptr;
    removed = true;
    if (!all) break;
  }
  if (removed) r.emptied = true;
  return removed;
}

bool filtered(int32_t code, int passFilter) {
  const int32_t flags = registry().filter;
  // Only the low byte of passFilter lifts the filter: 1 does, 0x100 does not.
  if (!flags || (passFilter & 0xFF)) return false;
  // Codes from 10000 up depend on one flag and 5000 to 9999 on the other; lower codes are not
  // filtered.
  if (code > 9999) return flags & kMsgFilterAbove;
  return code >= 5000 && (flags & kMsgFilterPanels);
}

}  // namespace

int msgHandlerInit() {
  Registry& r = registry();
  if (r.starts++ == 0) {
    clearTables();
    r.on = true;
  }
  return 0;
}

void msgHandlerDone() {
  Registry& r = registry();
  if (r.starts == 0 || --r.starts > 0) return;
  // Sent while the registry is still on and the lists are intact, so handlers do get this last
  // message.
  msgSend(kMsgRegistryEnd, nullptr, 0);
  r.on = false;
  clearTables();
}

int32_t msgHandlerSend(MsgRecord& message, int passFilter) {
  Registry& r = registry();
  if (!r.on) return kMsgOff;
  if (filtered(message.code, passFilter)) return kMsgFiltered;
  if (!r.handlers.contains(message.code)) {
    // Ends the recursion when the catch-all code has no handlers itself.
    if (message.code == kMsgCatchAll) return kMsgNoHandler;
    MsgRecord catchAll(kMsgCatchAll, message.code, message.object, message.data);
    return msgHandlerSend(catchAll, 0);
  }
  // With a limit of 2, a third send of the same code from inside the second is refused.
  if (r.limit && r.running[message.code] >= r.limit) {
    // Switched off for the callback, so a message it sends gets kMsgOff instead of nesting
    // further.
    const bool before = std::exchange(r.on, false);
    if (r.overflow) r.overflow(&message);
    r.on = before;
    return kMsgNested;
  }
  ++r.running[message.code];
  ++r.sending;
  // Also what the sender gets when every handler declines with a negative reply.
  int32_t answer = kMsgOff;
  // By index and looked up each time: a handler may register or remove
  // handlers, or even end the registry, while it runs.
  for (std::size_t i = 0; answer < 0; ++i) {
    auto list = r.handlers.find(message.code);
    if (list == r.handlers.end() || i >= list->second.size()) break;
    MsgHandlerFn handler = list->second[i];
    if (!handler) continue;
    const int32_t reply = handler(&message);
    if (reply >= 0) answer = reply;
  }
  --r.sending;
  // Looked up again, because a handler may have ended the registry and cleared the counts.
  auto running = r.running.find(message.code);
  if (running != r.running.end() && running->second > 0) --running->second;
  compact();
  return answer;
}

int32_t msgSend(int32_t code, void* object, intptr_t data) {
  MsgRecord message(code, object, data);
  return msgHandlerSend(message, 0);
}

bool msgHandlerAdd(MsgHandlerFn handler, int32_t code) {
  if (!handler) return false;
  std::vector<MsgHandlerFn>& list = registry().handlers[code];
  // A handler is listed once per code; one removed and added again during a send goes to the end.
  if (std::find(list.begin(), list.end(), handler) == list.end()) list.push_back(handler);
  return true;
}

bool msgHandlerRemove(MsgHandlerFn handler, int32_t code) {
  Registry& r = registry();
  bool removed = false;
  if (handler && code == kMsgEveryCode) {
    // removeFrom stands before the ||, so it runs for every list even after one removal has
    // succeeded.
    for (auto& [_, list] : r.handlers) removed = removeFrom(list, handler, true) || removed;
  } else if (handler || code >= kMsgCatchAll) {
    auto found = r.handlers.find(code);
    if (found != r.handlers.end()) removed = removeFrom(found->second, handler, !handler);
  }
  compact();
  return removed;
}

int32_t msgHandlerSetFilter(int32_t flags) { return std::exchange(registry().filter, flags); }

void msgHandlerSetLimit(int32_t count) { registry().limit = count; }

int32_t msgHandlerGetLimit() { return registry().limit; }

MsgOverflowFn msgHandlerSetOverflowProc(MsgOverflowFn callback) {
  return std::exchange(registry().overflow, callback);
}

// Gives the previous state, so a caller can put it back afterwards.
bool msgHandlerEnable(bool on) { return std::exchange(registry().on, on); }

bool msgHandlerIsOn() { return registry().on; }

int32_t msgHandlerDepth(int32_t code) {
  const auto& running = registry().running;
  auto found = running.find(code);
  // -1 means no count exists for the code since the tables were cleared; 0 means its sends have
  // ended.
  return found == running.end() ? -1 : found->second;
}
