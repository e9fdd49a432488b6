// The handler chain and the attachment of a state to its host.
#include "ktl/ktlhostmsg.h"

#include <cstring>

#include "btrv/btrvcall.h"
#include "ktl/ktlservices.h"
#include "ktl/ktlstate.h"

namespace {

// The break-check callback: the host's key timer arms the statement
// messages, and the next statement asks the host.
void armBreakCheck(ScriptThreadState* state) {
  // Only a flag is raised here; the question to the host waits for the running script's next
  // statement.
  if (state) state->statementMessages = 1;
}

// Null comes back for a null text and also when the allocation fails, so a reader of the settings
// sees both as not given.
char* copyText(const char* text) {
  if (!text) return nullptr;
  const size_t n = std::strlen(text) + 1;
  auto* copy = static_cast<char*>(ktlAlloc(n));
  if (copy) std::memcpy(copy, text, n);
  return copy;
}

// A null record clears all seven entries. Each old copy is freed before the new one is made, so
// the given texts must not be the state's own.
void setSettings(ScriptThreadState* st, const KtlHostSettings* given) {
  for (int i = 0; i < kHostSettingCount; ++i) {
    ktlFree(st->hostSettings[i]);
    st->hostSettings[i] = given ? copyText(given->settings[i]) : nullptr;
  }
}

}  // namespace

void ktlMsgHandlerInit(tagTKTLMsgHandler* record, KtlMsgHandlerFn handler) {
  *record = tagTKTLMsgHandler{nullptr, 0, handler, nullptr, -1, nullptr};
}

// The next link is read after the handler returns, so a handler that answers 0 must leave its own
// record intact.
int ktlMsgChainSend(tagTKTLMsgHandler* head, void* instance, int code, void* data) {
  for (tagTKTLMsgHandler* h = head; h; h = h->next) {
    if (!h->handler) continue;
    if (const int answer = h->handler(h, instance, code, data)) return answer;
  }
  return 0;
}

bool ktlHostAttach(ScriptThreadState* st) {
  if (!st) return false;
  ScriptThreadState* before = ktlSwitchState(st);
  // Here a nonzero answer is a refusal, and a refused 17 means 24 is never sent.
  bool attached = ktlHostMsg(kMsgAttach, nullptr) == 0 && ktlHostMsg(kMsgAttachCheck, nullptr) == 0;
  if (attached) {
    KtlHostSettings settings{};
    setSettings(st, ktlHostMsg(kMsgHostSettings, &settings) ? &settings : nullptr);
    st->statementEvents = ktlHostMsg(kMsgStatementEvents, nullptr) != 0;
    st->debuggerInHandlers = ktlHostMsg(kMsgDebugInHandlers, nullptr) != 0;
    st->hostRunsSql = ktlHostMsg(kMsgHostRunsSql, nullptr) != 0;
    KtlValueModes modes{0, 1, 0};
    ktlHostMsg(kMsgValueModes, &modes);
    // Any mode but 2 becomes 1, so a silent host leaves the preset 1.
    st->moneyMode = modes.moneyMode == 2 ? 2 : 1;
    st->moneyToDouble = modes.moneyToDouble != 0;
    KtlBreakCheck check{armBreakCheck, st, 1};
    st->breakSubscribed = ktlHostMsg(kMsgBreakCheck, &check) != 0;
    // With a subscription the messages start switched off and armBreakCheck turns them on.
    st->statementMessages = st->breakSubscribed ? 0 : 1;
  }
  ktlSwitchState(before);
  return attached;
}

// Clearing the flag makes a second call do nothing.
void ktlHostDetach(ScriptThreadState* st) {
  if (!st || !st->breakSubscribed) return;
  ScriptThreadState* before = ktlSwitchState(st);
  KtlBreakCheck check{armBreakCheck, st, 0};
  ktlHostMsg(kMsgBreakCheck, &check);
  st->breakSubscribed = 0;
  ktlSwitchState(before);
}

int ktlPcodeMode() {
  // The mode is read from the record, not from the integer answer; it stays 0 if no handler writes
  // it.
  int32_t mode = 0;
  ktlHostMsg(kMsgPcodeMode, &mode);
  return mode;
}

void ktlHostOptions(ScriptThreadState* st, bool) {
  if (!st) return;
  KtlRunOptions options{{1, 1, 1, 1}};
  ktlHostMsg(kMsgRunOptions, &options);
  // The host's identifier comes first: it sets the slot to 0xFFFE, and the allocation below needs
  // slot 0, so it is then passed over.
  if (!st->sqlMode && ktlHostMsg(kMsgClientId, st->hostClientId) != 0)
    st->btrvClientSlot = kHostClientSlot;
  if (st->btrvClientSlot == 0 && options.option[0]) {
    int32_t code = 0;
    const uint16_t slot = btrvAllocClient("KTL", &code);
    if (code == 0) st->btrvClientSlot = slot;
  }
  st->databaseOption = options.option[2];
}

void ktlApplyHostOptions(ScriptThreadState* st) {
  if (!st) return;
  KtlRunOptions options{{1, 1, 1, 1}};
  ktlHostMsg(kMsgRunOptions, &options);
  const bool own = st->btrvClientSlot != 0 && st->btrvClientSlot != kHostClientSlot;
  // With options 0 and 1 as {0, 1} the slot stays unless sessions are dropped; {0, 0} frees it.
  if (own && !st->sqlMode && (st->dropDbSessions || (!options.option[0] && !options.option[1]))) {
    btrvFreeClient(st->btrvClientSlot);
    st->btrvClientSlot = 0;
  }
  if (st->dropDbSessions || !options.option[1]) st->dbSessionOpen = 1;
}

// Nothing is freed here; a slot of the state's own is given back by ktlReleaseHostResources.
void ktlResetHostOptions(ScriptThreadState* st) {
  if (!st) return;
  st->btrvClientSlot = 0;
  st->dbBindingWord = nullptr;
  st->dbSessionOpen = 1;
  st->databaseWord = -2;
}

int32_t ktlClientId(void* out) {
  ScriptThreadState* st = ktlThreadState();
  if (!st || !out || st->btrvClientSlot == 0) return -14;
  if (st->btrvClientSlot == kHostClientSlot) {
    std::memcpy(out, st->hostClientId, sizeof st->hostClientId);
    return 0;
  }
  return btrvMakeClientId(static_cast<BtrvClientId*>(out), st->btrvClientSlot);
}

void ktlReleaseHostResources(ScriptThreadState* st) {
  if (!st || st->btrvClientSlot == 0 || st->btrvClientSlot == kHostClientSlot) return;
  btrvFreeClient(st->btrvClientSlot);
  st->btrvClientSlot = 0;
}
