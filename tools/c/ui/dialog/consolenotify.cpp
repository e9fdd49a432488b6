/*
 * Dispatches numbered notifications to a break, a broadcast or a message box. A message arrives in
 * two steps: type 1 stores the text and type 5 shows it.
 */
#include "ui/dialog/consolenotify.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

#include "money/cp866lit.h"
#include "ui/app/appbreak.h"
#include "ui/dialog/msgboxes.h"
#include "ui/hostseam.h"
#include "ui/notify/notify.h"

namespace {

constexpr std::size_t kPendingMax = 79;
constexpr auto kServerTitle = cp866Lit("Сообщение сервера приложений");

ConsoleNotifyHook hook = nullptr;
std::string pending;

void showPending() {
  // Emptied before the box opens, so a message arriving meanwhile can be stored. The text is also
  // dropped when no box may be shown.
  const std::string text = std::exchange(pending, std::string());
  if (!text.empty() && !hostTermAttached() && !appServerMode())
    msgBoxTitled(text.c_str(), kServerTitle.data(), -1, -1, true);
}

}  // namespace

ConsoleNotifyHook consoleNotifySetHook(ConsoleNotifyHook next) { return std::exchange(hook, next); }

int consoleNotify(int type, const char* text) {
  // The hook sees every type, and a null text as well.
  if (hook && hook(type, text) < 0) return 0;
  switch (type) {
    case 1:
      // The first text wins until type 5 clears it.
      if (pending.empty() && text) pending.assign(text, std::min(std::strlen(text), kPendingMax));
      break;
    case 5:
      showPending();
      break;
    case 2:
      brkRaise();
      break;
    case 4:
      notifyBroadcastId(kNotifyDriver4);
      break;
    case 7:
      notifyBroadcastId(kNotifyDriver7);
      break;
    default:
      break;
  }
  return 0;
}
