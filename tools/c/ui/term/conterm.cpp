/*
 * Passes most terminal calls straight to the link that termLink() gives, fetching it anew on each
 * call, so no link is held here. The exit code pair is the only state of its own. Other entries
 * are empty or give a fixed answer without asking the link.
 */
#include "ui/term/conterm.h"

#include "console/connull.h"
#include "ui/con/constate.h"

namespace {

int32_t exitCode[2] = {0, 0};

}  // namespace

void* conTermAllocRequest(std::size_t size, const char* module, int32_t procedure) {
  return termLink().allocRequest(size, module, procedure);
}

void* conTermCall(void* request, int32_t* size) { return termLink().call(request, size); }

void conTermFreeRequest(void* request) { termLink().freeRequest(request); }

void conTermRegisterAsync(const char* table, TermAsyncFn handler) {
  termLink().registerAsync(table, handler);
}

void conTermUnregisterAsync(const char* table) { termLink().unregisterAsync(table); }

void conTermRegisterAsyncReply(const char* table, TermAsyncReplyFn handler) {
  termLink().registerAsyncReply(table, handler);
}

void conTermRegisterDispatch(const char* name, TermDispatchFn handler) {
  termLink().registerDispatch(name, handler);
}

void conTermUnregisterDispatch(const char* name) { termLink().unregisterDispatch(name); }

bool conTermPostNamed(const void* body, std::size_t size, const char* channel, int32_t kind,
                      int32_t flags) {
  return termLink().postNamed(body, size, channel, kind, flags);
}

TermApp* conGetTermApp() { return termLink().app(); }

void conGetTermInfo(TermInfo* info) { termLink().info(info); }

bool conGetOperatorStub() { return termLink().operatorStub(); }

void conTermServerVersion(TermServerVersion* version) { termLink().serverVersion(version); }

bool conTermVersionRecord(unsigned char* record) { return termLink().versionRecord(record); }

// The pair is only stored here and not sent to the link; before the first call both words read 0.
void conTermSetExitCode(int32_t code, int32_t second) {
  exitCode[0] = code;
  exitCode[1] = second;
}

// Both pointers are written without a test, so a caller that needs one word must still pass room
// for two.
void conTermExitCode(int32_t* code, int32_t* second) {
  *code = exitCode[0];
  *second = exitCode[1];
}

int conTermScreenSize(int* cols, int* rows, int* mode) {
  return termLink().screenSize(cols, rows, mode);
}

int conTermScreenRelease() { return termLink().screenRelease(); }

// Callers may call these at any point and in any order, since the bodies are empty.
void conTermInitHook() {}
void conTermStartHook() {}
void conTermAbortHook() {}
void conTermHostHook() {}
void conTermFlush() {}
// This one gives the link its turn, while conTermIsIdle below only answers 0.
int conTermIdle() { return termLink().idle(); }
void conTermWaitShow(int32_t, const void*) {}
void conTermWaitHide(int32_t) {}
int conTermIsIdle() { return 0; }

int conTermInputState(int32_t bits, int on) {
  // The link takes the change first, and the output bits are added to the answer alone: a link
  // state of 0x01 is answered as 0x0B on the null console, and the link is not told.
  const int state = termLink().inputState(bits, on);
  // The pointer form of dynamic_cast gives null for another console instead of throwing, and a
  // class derived from NullConsole counts as one too.
  if (dynamic_cast<const NullConsole*>(&conBackend())) return state | kTermOutputOff;
  return state;
}

// The callback is dropped, so a caller must not wait for it to be called.
void conTermSetRefreshProc(TermRefreshFn) {}

bool conTermDebugAttached() { return termLink().debugAttached(); }

int conTermBreakClear() { return 0; }
