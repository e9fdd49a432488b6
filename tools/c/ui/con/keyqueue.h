// The key queue between the console port and the loops: a ring of 64
// pending codes, one pushed-back code that always wins, the folding of
// function keys held with two modifiers, and the two readers through which
// message handlers may supply or watch keys.
//
// KeyCode: 1-255 characters and control codes, 256-499 extended keys (256
// plus the scan code), 500 a resize, 508-521 mouse codes, 762-773 folded
// function keys, 1000 and above commands (1000 itself means nothing and is
// skipped), 0 no key.
//
// keyGetEx folds: Ctrl+F1-F8 (350-357) with Shift or Alt, and Alt+F1-F8
// (360-367) with Shift or Ctrl, give 762-769; Ctrl+F11/F12 with Shift or
// Alt, and Alt+F11/F12 with Shift or Ctrl, give 772 and 773; F9 and F10 are
// never folded.
//
// keyRead: message 3 "R" (waiting begins), message 4 with the KeyMsg (a
// handler answering 1 supplies the key), else the pushed-back code, else
// with an empty ring a waiting keyGetEx, else keyPop; then message 3 "" and
// message 5.  keyPoll the same without message 3, with the flag 0x800 in
// the message's modifier flags and the data word 1, reading with keyGetEx
// (0); the port's 0x800 is cleared afterwards.  The messages go to the
// message handler registry (ui/msg/msghandler.h).
#pragma once

#include <cstdint>

// The key record of messages 4 and 5 and of the run loop's messages: kind
// (always 2), the key, the key as first read, the scan code, the modifier
// flags, the pushed-back key and the event kind, one record for both uses.
struct KeyMsg {
  int32_t kind;
  int32_t key;
  int32_t firstKey;
  int32_t scan;
  int32_t flags;
  int32_t pushedBack;
  int32_t eventKind;
};

inline constexpr int kKeyRingSize = 64;
inline constexpr int kKeyUngetFlag = 0x400;
inline constexpr int kKeyPollFlag = 0x800;

// Appends a code (dropped when the ring is full) and clears the port's scan
// code and modifier flags.
void keyPush(int code);
void keyPushMany(const int* codes);
void keyPushText(const char* text);
void keyUnget(int code);
int keySwapPending(const int* replacement);
int keyPop();
int keyTakeIf(int code);
int keyPendingCommand();
int keyGetEx(uint32_t timeoutMs);
int keyRead();
int keyPoll();

typedef int (*KeyReadFn)();
extern KeyReadFn keyReadHook;
extern KeyReadFn keyPollHook;
