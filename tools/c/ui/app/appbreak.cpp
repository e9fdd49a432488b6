/*
 * Turns a console break into a pending flag that the program acts on later, when it calls
 * brkCheckExit. Ctrl-C and Ctrl-Break reach the flag through ctrlBrkHandler and ctrlBrkSignal, and
 * only while breaks are enabled; brkConfirm takes the flag and asks the user, and a yes ends the
 * program. Other console events skip the question and go straight to appExit.
 */
#include "ui/app/appbreak.h"

#include <unistd.h>

#include <atomic>
#include <utility>

#include "console/msgbox.h"
#include "money/cp866lit.h"
#include "ui/app/appexit.h"
#include "ui/app/closewatch.h"
#include "ui/con/coninput.h"
#include "ui/engine/refresh.h"
#include "ui/help/uisilent.h"
#include "ui/hostseam.h"
#include "ui/notify/notify.h"

namespace {

constexpr int kAskNoWithEsc = 27;
const auto kConfirmBreak = cp866Lit("Вы действительно хотите прервать работу?");

std::atomic<bool> breakFlag{false};
std::atomic<bool> breaksEnabled{false};
bool handlerInstalled = false;
bool confirming = false;
bool screenOn = false;
BrkCallbackFn breakCallback = nullptr;
BrkConfirmFn confirmCallback = nullptr;

}  // namespace

void ctrlBrkInit() {
  if (!hostTermAttached() && !appServerMode()) {
    conSetControlHandler(ctrlBrkHandler);
    conSetControlPostHook(closeWatchPosted);
    handlerInstalled = true;
  }
  ctrlBrkEnable();
}

void ctrlBrkDone() {
  ctrlBrkDisable();
  // A second call, or one after an init that installed nothing, leaves the console hooks alone.
  if (!std::exchange(handlerInstalled, false)) return;
  conSetControlHandler(nullptr);
  conSetControlPostHook(nullptr);
  closeWatchStop();
}

void ctrlBrkEnable() {
  breakFlag = false;
  breaksEnabled = !hostTermAttached();
}

void ctrlBrkDisable() {
  breakFlag = false;
  breaksEnabled = false;
}

bool ctrlBrkEnabled() { return breaksEnabled; }

bool ctrlBrkHandler(ConControl event) {
  if (event == ConControl::ctrlC || event == ConControl::ctrlBreak) {
    ctrlBrkSignal();
    return true;
  }
  // The watch may already be ending the program: the end is its own then.
  while (!closeWatchTake()) pause();
  appExit(-1, kCloseExitCode);
}

void ctrlBrkSignal() {
  if (breaksEnabled) brkRaise();
}

// Works even while breaks are disabled; the flag is set first, so the callback already finds
// brkTest true.
void brkRaise() {
  breakFlag = true;
  notifyBroadcastId(kNotifyBreak);
  if (breakCallback) breakCallback();
}

void brkSet() { breakFlag = true; }
void brkClear() { breakFlag = false; }
bool brkTest() { return breakFlag; }
void brkSetCallback(BrkCallbackFn callback) { breakCallback = callback; }

bool brkConfirm() {
  // The exchange comes first, so a nested call during the question also uses up the flag and
  // answers false. Two breaks before one check give one question.
  if (!breakFlag.exchange(false) || confirming) return false;
  confirming = true;
  const int silent = screenOn ? uiSetSilent(0) : 0;
  const bool yes = msgAsk(kConfirmBreak.data(), kAskNoWithEsc, -1, -1) == 1;
  if (screenOn) uiSetSilent(silent);
  if (confirmCallback) confirmCallback(yes);
  confirming = false;
  uiRefresh();
  return yes;
}

// Answers the previous setting, so a caller can put it back.
bool brkSetScreenOn(bool on) { return std::exchange(screenOn, on); }

BrkConfirmFn brkSetConfirmCallback(BrkConfirmFn callback) {
  return std::exchange(confirmCallback, callback);
}

void brkCheckExit() {
  if (brkConfirm()) appExit(0, kBreakExitCode);
}
