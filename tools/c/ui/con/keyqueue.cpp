/*
 * Supplies the loops with key codes from three sources in order: the pushed-back code, the ring,
 * then the console input. readKey wraps this in messages, so a handler can supply the key itself
 * or watch the one read. The queue is plain static data without a lock, and the scan code and
 * modifier flags of the last key live in the console port, not in the ring.
 */
#include "ui/con/keyqueue.h"

#include "ui/con/coninput.h"
#include "ui/con/constate.h"
#include "ui/msg/msghandler.h"

namespace {

int ring[kKeyRingSize];
// readAt equals writeAt both when the ring is empty and when it is full; count tells the two
// apart.
int readAt = 0, writeAt = 0, count = 0;
// 0 means none, so keyUnget(0) drops a waiting code.
int pushedBack = 0;

int sendMessage(int32_t code, const void* object, intptr_t data) {
  return msgSend(code, const_cast<void*>(object), data);
}

int fold(int code) {
  const int flags = conGetModFlags();
  const bool shift = flags & kConModShift, ctrl = flags & kConModCtrl, alt = flags & kConModAlt;
  // Ctrl+F3 (352) with Shift gives 764, the same code as Alt+F3 (362) with Shift.
  if (code >= 350 && code <= 357 && (shift || alt)) return 762 + code - 350;
  if (code >= 360 && code <= 367 && (shift || ctrl)) return 762 + code - 360;
  if ((code == 393 || code == 394) && (shift || alt)) return 772 + code - 393;
  if ((code == 395 || code == 396) && (shift || ctrl)) return 772 + code - 395;
  return code;
}

bool append(int code) {
  if (count == kKeyRingSize) return false;
  ring[writeAt] = code;
  writeAt = (writeAt + 1) % kKeyRingSize;
  ++count;
  return true;
}

int readKey(bool poll) {
  KeyMsg msg{2, pushedBack, pushedBack, 0, 0, pushedBack, 0};
  const int data = poll ? 1 : 0;
  if (!poll) sendMessage(kMsgKeyWait, "R", 0);
  if (poll) msg.flags |= kKeyPollFlag;
  // When a handler supplies the key, the pushed-back code and the ring are not consumed here and
  // wait for the next read.
  if (sendMessage(kMsgKeyRead, &msg, data) == 1) {
    conSetScanCode(msg.scan);
    conSetModFlags(msg.flags);
  } else {
    if (pushedBack) {
      msg.key = pushedBack;
      pushedBack = 0;
    } else if (count == 0) {
      msg.key = keyGetEx(poll ? 0 : kConInfinite);
    } else {
      msg.key = keyPop();
    }
    msg.scan = conGetScanCode();
    msg.flags = conGetModFlags();
  }
  if (!poll) sendMessage(kMsgKeyWait, "", 0);
  sendMessage(kMsgKeyDone, &msg, data);
  // The flag may have reached the port through msg.flags above and must not outlast this poll.
  if (poll) conSetModFlags(conGetModFlags() & ~kKeyPollFlag);
  return msg.key;
}

}  // namespace

KeyReadFn keyReadHook = keyRead;
KeyReadFn keyPollHook = keyPoll;

void keyPush(int code) {
  append(code);
  conSetScanCode(0);
  conSetModFlags(0);
}

void keyPushMany(const int* codes) {
  // Stops at the closing 0 or at the first code that finds the ring full; codes already added
  // stay.
  for (; codes && *codes && append(*codes); ++codes) {
  }
}

void keyPushText(const char* text) {
  // The cast keeps characters above 127 at 128 to 255 where char is signed.
  for (; text && *text && append(static_cast<unsigned char>(*text)); ++text) {
  }
}

void keyUnget(int code) {
  pushedBack = code;
  conSetModFlags(conGetModFlags() | kKeyUngetFlag);
  conSetScanCode(0);
}

int keySwapPending(const int* replacement) {
  const int before = pushedBack;
  // A null pointer only asks for the code, while a pointer to 0 clears it.
  if (replacement) pushedBack = *replacement;
  return before;
}

int keyPop() {
  if (count == 0) return 0;
  const int code = ring[readAt];
  readAt = (readAt + 1) % kKeyRingSize;
  --count;
  return code;
}

int keyTakeIf(int code) {
  if (pushedBack) {
    const int next = pushedBack;
    // The next code is returned whether or not it was taken, so the caller compares it with its
    // own to know.
    if (next == code) pushedBack = 0;
    return next;
  }
  if (count == 0) return 0;
  const int next = ring[readAt];
  if (next == code) keyPop();
  return next;
}

int keyPendingCommand() {
  const int next = pushedBack ? pushedBack : count ? ring[readAt] : 0;
  return next >= 1000 ? 1 : 0;
}

int keyGetEx(uint32_t timeoutMs) {
  conBackend().flush();
  for (;;) {
    const int code = timeoutMs == kConInfinite ? conGetKey() : conPollInput(timeoutMs);
    // A skipped code starts the wait again with the full timeout, so the call can last longer than
    // timeoutMs.
    if (code != 500 && code != 1000) return fold(code);
  }
}

int keyRead() { return readKey(false); }

int keyPoll() { return readKey(true); }
