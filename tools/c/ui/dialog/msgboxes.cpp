/*
 * Shows message boxes and yes/no questions through cwinEx, and splits a text at its separators
 * into pieces. The box calls narrow down to msgBoxTitled, which repeats the window until a closing
 * key comes, while the question calls share msgAskOnConsole. Variants with a help identifier
 * change the help context around the dialog and restore it before they return.
 */
#include "ui/dialog/msgboxes.h"

#include <cstdlib>
#include <cstring>

#include "money/cp866lit.h"
#include "ui/con/constate.h"
#include "ui/con/keycodes.h"
#include "ui/con/keyqueue.h"
#include "ui/dialog/cwinex.h"
#include "ui/dialog/cwinlines.h"
#include "ui/hostseam.h"
#include "ui/tools/helpctx.h"

namespace {

constexpr int kClosedByMouse = 517;
constexpr int kQuestionWidth = 5;
constexpr auto kNo = cp866Lit(" ~Н~ет ");
constexpr auto kYes = cp866Lit("  ~Д~а ");

// Runs a dialog with the help identifier set, then puts the one before back.
template <typename Show>
int withHelpId(int32_t helpId, Show show) {
  int32_t before = 0;
  // Just the identifier is swapped: the name read here is set again both before and after the
  // dialog.
  const char* name = helpCtxGet(&before);
  helpCtxSet(name, helpId);
  const int answer = show();
  helpCtxSet(name, before);
  return answer;
}

}  // namespace

int msgBoxTitled(const char* text, const char* title, int x, int y, bool alert) {
  if (keyTakeIf(kKeyEsc) == kKeyEsc) return kKeyEsc;
  const char* lines[] = {text ? text : ""};
  for (;;) {
    const int key = cwinEx(lines, 1, nullptr, 0, 0, 0, x, y, alert, title, nullptr, 0, 0);
    if (key == kKeyEsc || key == kClosedByMouse) return key;
  }
}

int msgBoxText(const char* text, int x, int y, bool alert) {
  return msgBoxTitled(text, nullptr, x, y, alert);
}

int msgBox(const char* text) { return msgBoxText(text, -1, -1, false); }

int msgBoxProgTitle(const char* text) { return msgBoxTitled(text, "", -1, -1, false); }

int msgBoxHelp(const char* text, int32_t helpId) {
  return withHelpId(helpId, [text] { return msgBox(text); });
}

int msgBoxHelpScope(const char* text, const char* helpName, int32_t helpId) {
  HelpCtxScope scope;
  // The scope lives on this stack frame, so it has to be popped before the function returns.
  helpCtxPush(&scope, helpName, helpId, true);
  const int answer = msgBox(text);
  helpCtxPop(&scope);
  return answer;
}

char** msgSplitBar(const char* text, int* count) {
  const char* p = text ? text : "";
  while (*p == '|' || *p == '\n') ++p;
  const std::size_t length = std::strlen(p);
  const std::size_t table = sizeof(char*) * kSplitPiecesMax;
  // The pointer table comes first and the text copy right behind it; the pieces point into that
  // copy and are valid until the block is freed, and none may be freed alone.
  auto** pieces = static_cast<char**>(std::malloc(table + length + 1));
  *count = 0;
  if (!pieces) return nullptr;
  char* copy = reinterpret_cast<char*>(pieces) + table;
  std::memcpy(copy, p, length + 1);
  const bool cut = !hostTermAttached() && !appServerMode();
  const std::size_t width = conState().cols > 4 ? static_cast<std::size_t>(conState().cols - 4) : 0;
  char* at = copy;
  while (*count < kSplitPiecesMax) {
    char* end = at + std::strcspn(at, "|\n");
    const bool last = *end == '\0';
    *end = '\0';
    // Leading separators are already skipped, so the first piece is empty only for a text with
    // nothing else in it; that one is kept, later empty ones are not.
    if (*at || *count == 0) {
      // On 80 columns a piece keeps 76 characters and the rest is dropped, not wrapped. The end
      // was found before this cut, so the scan still goes on behind the separator.
      if (cut && std::strlen(at) > width) at[width] = '\0';
      if (*at || last) pieces[(*count)++] = at;
    }
    if (last) break;
    at = end + 1;
  }
  return pieces;
}

int msgAskOnConsole(const char* text, int defaultAnswer, int x, int y) {
  const char* lines[] = {text ? text : ""};
  // The order matters, as the button's index is the answer: no is 0 and yes is 1. A default of 28
  // starts on yes (28 - 27 = 1) and allows Esc.
  const char* buttons[] = {kNo.data(), kYes.data()};
  return cwinEx(lines, 1, buttons, kQuestionWidth, 2, defaultAnswer, x, y, false, nullptr, nullptr,
                0, 0);
}

int msgAskHelp(const char* text, int defaultAnswer, int32_t helpId) {
  return withHelpId(helpId, [=] { return msgAskOnConsole(text, defaultAnswer, -1, -1); });
}
