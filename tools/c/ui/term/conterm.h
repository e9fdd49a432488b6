// The terminal channel of the console driver: where the runtime reaches a
// remote terminal.  Every caller asks conGetTermApp or conGetTermInfo first
// and takes its local path when no terminal is attached; in this system none
// ever is (the link is termlink.h's null one), so every entry gives its
// fixed "no terminal" answer:
//   conTermAllocRequest, conTermCall -> null (the size left as the caller
//   set it); conTermPostNamed, conGetOperatorStub, conTermVersionRecord,
//   conTermDebugAttached -> false; conGetTermApp -> null; conGetTermInfo ->
//   {1, 0, 0, 0}; conTermServerVersion -> all zero; conTermScreenSize,
//   conTermScreenRelease -> -1; conTermIdle (the link's idle turn),
//   conTermIsIdle, conTermBreakClear -> 0; the hooks and notifications do
//   nothing.
// conTermInputState answers the link's input state, with the output
// suppressed (0x02 | 0x08) on the null console, where nothing is shown.
// conTermSetExitCode keeps its two words (conTermExitCode reads them).
#pragma once

#include <cstddef>
#include <cstdint>

#include "ui/term/termlink.h"

inline constexpr int32_t kTermOutputOff = 0x02 | 0x08;

void* conTermAllocRequest(std::size_t size, const char* module, int32_t procedure);
void* conTermCall(void* request, int32_t* size);
void conTermFreeRequest(void* request);
void conTermRegisterAsync(const char* table, TermAsyncFn handler);
void conTermUnregisterAsync(const char* table);
// The reply form of a table (unregistered with conTermUnregisterAsync) and
// the named handlers of the terminal's requests.
void conTermRegisterAsyncReply(const char* table, TermAsyncReplyFn handler);
void conTermRegisterDispatch(const char* name, TermDispatchFn handler);
void conTermUnregisterDispatch(const char* name);
bool conTermPostNamed(const void* body, std::size_t size, const char* channel, int32_t kind,
                      int32_t flags);

TermApp* conGetTermApp();
void conGetTermInfo(TermInfo* info);
bool conGetOperatorStub();
void conTermServerVersion(TermServerVersion* version);
// record: kTermVersionRecordSize bytes.
bool conTermVersionRecord(unsigned char* record);
void conTermSetExitCode(int32_t code, int32_t second);
void conTermExitCode(int32_t* code, int32_t* second);
int conTermScreenSize(int* cols, int* rows, int* mode);
int conTermScreenRelease();

void conTermInitHook();
void conTermStartHook();
void conTermAbortHook();
void conTermHostHook();
void conTermFlush();
int conTermIdle();
void conTermWaitShow(int32_t delay, const void* waitRecord);
void conTermWaitHide(int32_t delayMs);
int conTermIsIdle();
int conTermInputState(int32_t bits, int on);
typedef void (*TermRefreshFn)();
void conTermSetRefreshProc(TermRefreshFn callback);
bool conTermDebugAttached();
int conTermBreakClear();

// The terminal group of the screen table published to the script host's
// extension modules: slots 140 to 148, in order the "0" entry, the empty
// entry, conTermAllocRequest, conTermFreeRequest, conTermCall, two host
// entries that do nothing, an entry answering 0 (slot 147) and a last host
// entry that does nothing.  Only extension modules call them.
inline constexpr int kTermGroupFirstSlot = 140;
inline constexpr int kTermGroupSlots = 9;
typedef void (*ConApiEntry)();
// Fills slots 140..148 of a table of at least 149 entries.
void conTermFillGroup(ConApiEntry* table);
