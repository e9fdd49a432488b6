/*
 * Turns record-manager statuses into console message boxes and asks whether to retry a locked
 * file. The retry question notes its opening time per thread, puts its own key-wait hook in place
 * while it is open, then restores the former hook. That hook measures its wait against the noted
 * time on the same replaceable clock.
 */
#include "btrv/btmsg.h"

#include <atomic>
#include <chrono>
#include <new>
#include <string>

#include "btrv/btrvstatus.h"
#include "console/conkeywait.h"
#include "console/msgbox.h"
#include "money/cp866lit.h"

namespace {

constexpr auto kLockedQuestion = cp866Lit("Файл заблокирован. Повторить?");
constexpr int kEnter = 13;
constexpr int kAskStartsOnYes = 1;
constexpr uint64_t kSelfAnswerMs = 3000;

uint64_t steadyMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

std::atomic<BtMsClockFn> promptClock{steadyMs};

// The question runs on the thread that asked, and the key-wait hook is
// consulted on that same thread.
thread_local uint64_t promptOpened = 0;

// Zero means no key yet: at exactly 3000 ms the question still waits, at 3001 it gets Enter.
int answerWhenLate() { return promptClock.load()() - promptOpened > kSelfAnswerMs ? kEnter : 0; }

}  // namespace

void btErrorMessage(int32_t status, const char* name, int32_t op) {
  if (status > 0) {
    if (name && *name)
      msgBoxf(1, "BTRV(%d): %s in %s", op, btrvStatusText(status), name);
    else
      msgBoxf(1, "BTRV(%d): %s", op, btrvStatusText(status));
  } else if (status == -1) {
    uiOutOfMemory();
  }
}

int32_t btLockRetryPrompt(const char* name, int32_t fallback) {
  std::string text;
  try {
    text = std::string(kLockedQuestion.data()) + "|" + (name ? name : " ");
  } catch (const std::bad_alloc&) {
    uiOutOfMemory();
    return fallback;
  }
  // Must precede the hook exchange, or the hook would measure from an older opening and could
  // answer at once.
  promptOpened = promptClock.load()();
  const ConKeyWaitFn before = conKeyWaitHook.exchange(answerWhenLate);
  const int answer = msgAsk(text.c_str(), kAskStartsOnYes, -1, -1);
  conKeyWaitHook.store(before);
  return answer == 0 ? -1 : 0;
}

BtMsClockFn btLockPromptSetClock(BtMsClockFn fn) {
  return promptClock.exchange(fn ? fn : steadyMs);
}
