/*
 * Shows message windows and returns the number of the chosen button, or a key code if there are no
 * buttons. cwinEx offers each request to the message handlers, then to the installed hook, then
 * settles it without a window in silent or server mode, and only after that builds a panel. The
 * panel's key procedure codes button i as -(i + 1), which runWithButtons turns back into i. The
 * answer of a window that could not be shown is 27, the same as for Esc.
 */
#include "ui/dialog/cwinex.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <utility>

#include "core/cpcase.h"
#include "trace/kttrace.h"
#include "ui/app/panelsrc.h"
#include "ui/con/concursor.h"
#include "ui/con/constate.h"
#include "ui/con/keycodes.h"
#include "ui/con/keyqueue.h"
#include "ui/dialog/cwinlines.h"
#include "ui/engine/mousehit.h"
#include "ui/engine/panelopen.h"
#include "ui/engine/refresh.h"
#include "ui/engine/savedscreen.h"
#include "ui/engine/statline.h"
#include "ui/engine/uiservices.h"
#include "ui/help/helpshow.h"
#include "ui/help/uisilent.h"
#include "ui/hostseam.h"
#include "ui/msg/msghandler.h"
#include "ui/panel/panelactive.h"
#include "ui/panel/panelext.h"
#include "ui/panel/panelnew.h"
#include "ui/run/fieldturns.h"
#include "ui/run/panelrun.h"
#include "ui/tools/helpctx.h"

namespace {

constexpr std::size_t kTraceSize = 4096;
constexpr int32_t kMsgWindowShow = 5007, kMsgWindowDone = 5008;
constexpr uint32_t kSingleFrame = 0x200;
constexpr int kEscAnswer = 27;

CwinHookFn hook = nullptr;

void traceLines(const char* const* lines, int count) {
  // Without a trace channel the lines are not even joined.
  TraceObj* channel = panelTraceChannel();
  if (!channel) return;
  char text[kTraceSize];
  cwinTraceText(text, sizeof text, lines, count);
  channel->trace(channel, "c\\confwin", 180, "Message", "cwinEx", 4, "%s", text);
}

int textLength(const char* text) { return text ? static_cast<int>(std::strlen(text)) : 0; }

// The window as a panel, its lines borrowed from the split.
struct Window {
  Panel* panel = nullptr;
  char** lines = nullptr;
  int lineCount = 0;

  // The panel goes first because its labels still refer to the split lines.
  ~Window() {
    if (panel) panelFree(panel);
    cwinFreeLines(lines, lineCount);
  }
};

bool build(Window& win, const char* const* lines, int lineCount, const char* const* buttons,
           int buttonWidth, int buttonCount, int defaultButton, bool escAllowed, int x, int y,
           bool alert, const char* title, const char* statusText) {
  const ConsoleState& s = conState();
  win.lines = cwinSplitLines(lines, lineCount, s.cols - 6, s.rows - 8, &win.lineCount);
  if (!win.lines) return false;
  // Each button takes its width plus 3, less one at the end. Two buttons of width 10 need 25
  // columns, so a line of 30 decides and the window is 30 + 4 = 34 wide.
  int w = std::max((buttonWidth + 3) * buttonCount - 1, textLength(title) + 4);
  for (int i = 0; i < win.lineCount; ++i) w = std::max(w, textLength(win.lines[i]));
  w += 4;
  const int n = win.lineCount;
  // A negative coordinate means centred: 34 columns on a screen of 80 start at (80 - 34) / 2 = 23
  // and end at 56.
  const int x1 = x >= 0 ? x : (s.cols - w) / 2;
  const int y1 = y >= 0 ? y : (s.rows - (n + 1) - 2) / 2;
  // Buttons need three rows more than a plain text: with 3 lines from row 9 the window ends at row
  // 16, without buttons at 13.
  const int y2 = y1 + n + (buttonCount ? 4 : 1);
  win.panel = panelNewProc(kSingleFrame | (alert ? 1 : 0), buttonCount, n, x1, y1, x1 + w - 1, y2,
                           cwinMsgProc, 0, escAllowed ? -1 : 0, defaultButton, statusText, title);
  if (!win.panel) return false;
  for (int i = 0; i < n; ++i)
    panelAddLabel(win.panel, 0, win.lines[i], (w - textLength(win.lines[i]) + 1) / 2, i + 1);
  // Centres the row of buttons: in a window 34 wide, two of width 10 give (34 - 26 + 1) / 2 + 1 =
  // 5, and the second stands at 5 + 13 = 18.
  const int first = (w - (buttonWidth + 3) * buttonCount + 1) / 2 + 1;
  for (int i = 0; i < buttonCount; ++i) {
    const int last = buttonCount - 1;
    // The neighbour numbers stop at the ends instead of wrapping: the first button's left and the
    // last one's right neighbour is the button itself.
    panelAddField(win.panel, kFieldButton, 0, 7, const_cast<char*>(buttons[i]),
                  textLength(buttons[i]) + 1, first + i * (3 + buttonWidth), n + 2, buttonWidth, 1,
                  i == 0 ? 0 : i - 1, i == last ? i : i + 1, i, i, 0);
  }
  return true;
}

bool fits(const Panel* panel) {
  return panel->x1 >= 0 && panel->y1 >= 0 && panel->x2 < conState().cols &&
         panel->y2 < conState().rows;
}

int runWithButtons(Panel* panel) {
  uiBeep(2);
  const int result = panelRun(panel);
  uiRefresh();
  // The third button arrives as -3 and becomes 2; Esc arrives as -28 and becomes 27. A result of 0
  // is answered like Esc.
  return result == 0 ? kEscAnswer : -1 - result;
}

// F1 in a window without buttons: the help of the panel that was active,
// else of the current help identifier.  Answers the help callback's answer.
int askForHelp(const Panel* active) {
  int32_t topic = 0;
  helpCtxGet(&topic);
  const char* context = nullptr;
  // The panel's own help identifier replaces the current one, and only then is its topic name
  // passed along.
  if (active && active->helpId != 0) {
    topic = static_cast<int32_t>(active->helpId);
    if (active->ext) context = active->ext->helpTopic;
  }
  return helpShow(topic, context);
}

int readWithoutButtons(Panel* panel, int defaultButton) {
  // Fails before anything else was changed, so there is nothing to restore.
  if (panelOpen(panel, 1) != 0) return kEscAnswer;
  Panel* active = panelSetActive(nullptr);
  StatLineRow* bottom = panelSavedScreen(panel);
  // The status line has to be saved before the window's own text replaces it.
  statLineSave(bottom);
  statLineSetText(panel->statusText);
  uiBeep(2);
  // With no buttons to preselect, a non-zero default number asks for a visible cursor.
  if (defaultButton) conSetCursorShape(kCursorNormal);
  int key = keyRead();
  // F1 can be pressed repeatedly and leaves the window open; any other key closes it and is the
  // answer.
  for (; key == kKeyF1; key = keyRead())
    if (askForHelp(active) != 0) uiBeep(2);
  if (bottom) statLineRestore(bottom);
  panelClose(panel);
  uiRefresh();
  panelSetActive(active);
  return key;
}

int show(const char* const* lines, int lineCount, const char* const* buttons, int buttonWidth,
         int buttonCount, int defaultButton, bool escAllowed, int x, int y, bool alert,
         const char* title, const char* statusText) {
  Window win;
  // If the window was only partly built or does not fit the screen, the destructor of Window
  // releases what there is.
  if (!build(win, lines, lineCount, buttons, buttonWidth, buttonCount, defaultButton, escAllowed, x,
             y, alert, title, statusText) ||
      !fits(win.panel))
    return kEscAnswer;
  return buttonCount ? runWithButtons(win.panel) : readWithoutButtons(win.panel, defaultButton);
}

}  // namespace

int cwinEx(const char* const* lines, int lineCount, const char* const* buttons, int buttonWidth,
           int buttonCount, int defaultButton, int x, int y, bool alert, const char* title,
           const char* statusText, intptr_t word1, intptr_t word2) {
  traceLines(lines, lineCount);
  // The flag for Esc is added to the button number, so it is taken off to get the button to start
  // on. The request and the hook record still carry the combined value.
  const bool escAllowed = defaultButton >= kCwinEscAllowed;
  const int initial = escAllowed ? defaultButton - kCwinEscAllowed : defaultButton;
  CwinRequest request{1,     lines,      buttons, lineCount, buttonCount, defaultButton,
                      title, statusText, word1,   word2};
  int32_t result = 0;
  int answer = 0;
  MsgRecord offer(kMsgWindowShow, &request, reinterpret_cast<intptr_t>(&result));
  // Only an answer of 1 means that a handler dealt with the request; its result then replaces the
  // window.
  if (msgHandlerSend(offer, 0) == 1) {
    answer = result;
  } else {
    // Lives to the end of this branch, so it covers the hook and the window but not the closing
    // message.
    std::optional<MsgPanelsQuiet> quiet(std::in_place);
    CwinHookRecord record{0,     lines,      lineCount, buttons, buttonCount, defaultButton,
                          title, statusText, word1,     word2};
    const int hooked = hook ? hook(&record) : -1;
    // -1 means that the hook declined, as if there were none; any other value is the answer.
    if (hooked != -1) {
      answer = hooked;
    } else if (uiIsSilent()) {
      // Silent mode answers as if the default button had been pressed, or Esc when there are no
      // buttons.
      answer = buttonCount ? initial : kEscAnswer;
    } else if (appServerMode()) {
      // Leaves at once, so no closing message is sent in this case.
      return 0;
    } else {
      answer = show(lines, lineCount, buttons, buttonWidth, buttonCount, initial, escAllowed, x, y,
                    alert, title, statusText);
    }
  }
  result = answer;
  MsgRecord done(kMsgWindowDone, &request, reinterpret_cast<intptr_t>(&result));
  // The handlers get the answer in result and may change it, but the change counts only if one of
  // them answers 1.
  if (msgHandlerSend(done, 0) == 1) answer = result;
  return answer;
}

int cwinMsgHelp(const char* const* lines, int lineCount, const char* const* buttons,
                int buttonWidth, int buttonCount, int defaultButton, int x, int y, bool alert,
                const char* title, const char* statusText, const char* helpName, int32_t helpId) {
  // The scope lives on this stack frame, so the pop below must happen before the return.
  HelpCtxScope scope;
  helpCtxPush(&scope, helpName, helpId, true);
  const int answer = cwinEx(lines, lineCount, buttons, buttonWidth, buttonCount, defaultButton, x,
                            y, alert, title, statusText, 0, 0);
  helpCtxPop(&scope);
  return answer;
}

CwinHookFn cwinSetHook(CwinHookFn next) { return std::exchange(hook, next); }

void* cwinWebFormRun(const char*, intptr_t) { return nullptr; }

void cwinWebFormFree(void*) {}

int cwinMsgProc(Panel* panel, int key) {
  if (key == kKeyEnter)
    return panel->currentField ? -static_cast<int>(panel->currentField - panel->fields) - 1 : key;
  // The two answers differ by userData: non-zero lets Esc end the window with -28, while zero
  // hands the key back unchanged.
  if (key == kKeyEsc) return panel->userData ? -28 : kKeyEsc;
  if (key < 32 || key > 255) return key;
  const int lower = cpToLowerDef(key);
  for (int i = 0; i < panel->fieldCount; ++i) {
    const char* text = static_cast<const char*>(panel->fields[i].value);
    const char* tilde = text ? std::strchr(text, '~') : nullptr;
    // The letter behind "~" picks its button in either case: for "~Save" as the second button both
    // "s" and "S" give -2. A "~" at the very end marks nothing.
    if (tilde && tilde[1] && cpToLowerDef(static_cast<unsigned char>(tilde[1])) == lower)
      return -(i + 1);
  }
  return key;
}

int cwinPopupKeys(Panel* panel) {
  const int key = keyRead();
  if (key == kKeyLeft || key == kKeyRight) {
    // Left and Right end with the negated key and leave a Down key in the queue for the next
    // reader.
    keyUnget(kKeyDown);
    return -key;
  }
  if (key == kMouseLeftDown || key == kMouseRightDown) {
    if (panelMouseInside(panel)) return 0;
    // A click outside goes back into the queue, so whoever reads next can act on it; a click
    // inside answers 0.
    keyUnget(key);
    return -256;
  }
  return key == kKeyEsc ? -256 : 0;
}

int panelKeyLoop(Panel* panel) {
  Panel* active = panelSetActive(panel);
  int key = 0;
  // Zero and positive keys keep the loop going; the first negative one ends it, and the panel that
  // was active before is put back.
  do {
    key = panelGetKey(panel);
  } while (key >= 0);
  panelSetActive(active);
  return key;
}
