/*
 * Splits a list text into entries, shows them as a window of buttons and answers the choice.
 * panelPickList is the centre: it stores the list while a focus jump is pending, shows a stored
 * one when called without a list, or passes a new one to panelFieldDropList or straight to the
 * window. The single pending slot is shared by all callers, so a later store replaces an earlier
 * one. The other entry points set up the help context around panelPickList.
 */
#include "ui/field/droplist.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "console/cwinmsg.h"
#include "ui/con/concursor.h"
#include "ui/con/conoutput.h"
#include "ui/con/constate.h"
#include "ui/con/keycodes.h"
#include "ui/con/keyqueue.h"
#include "ui/field/fieldshow.h"
#include "ui/field/valtotext.h"
#include "ui/help/uisilent.h"
#include "ui/panel/colorset.h"
#include "ui/panel/panelbits.h"
#include "ui/tools/helpctx.h"

namespace {

constexpr std::size_t kMaxEntries = 25;
constexpr int kListDone = 517;
constexpr int kLastListAnswer = 511;
constexpr int kEscAllowed = 27;  // default answer: Esc allowed, entry 0 first

// The texts are copied, so the caller's buffers may go away before the list is shown; helpName is
// kept as a bare pointer and must stay valid until then.
struct PendingList {
  bool stored = false;
  std::string list, title, help;
  const char* helpName = nullptr;
  int32_t helpId = 0;
};
PendingList pending;

// Empty entries are kept: "a||b" gives three, and "a|" gives "a" and an empty one. The terminator
// closes the last entry, so an empty text gives one empty entry. Entries after the 25th are
// dropped.
std::vector<std::string> entries(const char* list) {
  std::vector<std::string> out;
  std::string entry;
  for (const char* p = list; out.size() < kMaxEntries; ++p) {
    if (*p && *p != '|' && *p != '\n' && *p != '\r') {
      entry += *p;
      continue;
    }
    // Takes CR LF as one break; otherwise an empty entry would appear between the two.
    if (*p == '\r' && p[1] == '\n') ++p;
    out.push_back(entry);
    entry.clear();
    if (!*p) break;
  }
  return out;
}

int widest(const std::vector<std::string>& items) {
  std::size_t width = 0;
  for (const std::string& e : items) width = std::max(width, e.size());
  return static_cast<int>(width);
}

// The list window with the entries as its buttons.
int runList(const std::vector<std::string>& items, int width, int column, int row,
            const char* title, const char* help) {
  std::vector<const char*> captions;
  for (const std::string& e : items) captions.push_back(e.c_str());
  return cwinMsgText(nullptr, 0, captions.data(), width, static_cast<int>(captions.size()),
                     kEscAllowed, column, row, 0, title, help);
}

// The current field's edit text with the cursor on its last character.
void drawFieldText(const Panel* panel, const PanelField* field, int x, int y) {
  if ((field->kind & kKindMask) != kFieldInput) return;
  int size = 0;
  char* text =
      valToTextField(field->value, field->width, field->length, field->valueType, &size, 1, field);
  if (!text) return;
  const int length = static_cast<int>(std::string(text).size());
  // A text of 12 in a width of 8 scrolls by 4, and the cursor lands on x + 7, the last column.
  const int scroll = std::max(length - field->width, 0);
  conSetTextAttr(uiColor(panel->flags, kElemEditing, field->color));
  fieldDrawText(x, y, text, field->width, scroll, field->state);
  conSetCursorPos(x + std::max(length - 1, 0) - scroll, y);
  std::free(text);
}

std::string stored(const char* text, std::size_t most) {
  return text ? std::string(text).substr(0, most) : std::string();
}

}  // namespace

int panelFieldDropList(const char* list, Panel* panel, const char* title, const char* help) {
  if (!list || !panel || !panel->currentField) return kKeyEsc;
  const std::vector<std::string> items = entries(list);
  const int width = widest(items);
  const PanelField* field = panel->currentField;
  const int fieldX = panel->x1 + field->x;
  const int fieldY = panel->y1 + field->y;
  const int count = static_cast<int>(items.size());
  int column = std::max(fieldX - 3, 2);
  // With the field at column 70, width 20 and 80 screen columns, the first choice 67 would need
  // 92, so the window moves to 55.
  if (column + width + 5 > conState().cols) column = std::max(conState().cols - width - 5, 0);
  int row = fieldY + 1;
  // With 25 rows, the field on row 20 and 5 entries, row 21 would need 28, so the list goes up to
  // row 12.
  if (row + count + 2 > conState().rows) row = std::max(fieldY - count - 3, 0);
  drawFieldText(panel, field, fieldX, fieldY);
  const int shape = conGetCursor(nullptr, nullptr);
  // Starts above the limit so that the window opens at least once; an answer over 511, such as
  // 517, opens it again.
  int answer = kListDone + 1;
  while (answer > kLastListAnswer) answer = runList(items, width, column, row, title, help);
  conSetCursorShape(shape);
  // At most 25 entries means indexes 0 to 24, so 27 cannot be mistaken for a choice.
  if (answer != kKeyEsc) keyUnget(answer);
  return answer;
}

int panelPickList(const char* list, Panel* panel, const char* title, const char* help) {
  if (list && panel && panel->requestedField != kNoField) {
    pending.stored = true;
    pending.list = stored(list, 255);
    pending.title = stored(title, 80);
    pending.help = stored(help, 80);
    pending.helpName = helpCtxGet(&pending.helpId);
    return 0;
  }
  HelpCtxScope scope{};
  PendingList shown;
  if (!list && pending.stored) {
    // The slot is emptied before the window runs, so panelPickListPending is false meanwhile and a
    // new list can be stored. The pointers set below lead into this local copy, which must outlive
    // the window.
    shown = pending;
    pending = PendingList{};
    list = shown.list.c_str();
    title = shown.title.c_str();
    help = shown.help.c_str();
    helpCtxPush(&scope, shown.helpName, shown.helpId, true);
  }
  int answer = kKeyEsc;
  if (list && *list) {
    if (panel && panel->currentField) {
      answer = uiIsSilent() ? kKeyEsc : panelFieldDropList(list, panel, title, help);
    } else {
      const std::vector<std::string> items = entries(list);
      do {
        // Without a field to receive it, a chosen index does not end the loop, and the window is
        // shown again.
        answer = runList(items, widest(items), -1, -1, title, help);
      } while (answer != kKeyEsc && answer != kListDone);
    }
  }
  // Runs on each path that gets here, even when nothing was pushed and the scope is still zeroed.
  helpCtxPop(&scope);
  return answer;
}

int panelPickListPlain(const char* list, Panel* panel) {
  return panelPickList(list, panel, nullptr, nullptr);
}

int panelPickListHelp(const char* list, Panel* panel, int32_t helpId) {
  int32_t old = 0;
  const char* name = helpCtxGet(&old);
  // Set before the call so that a list that is merely stored records this identifier, although the
  // old one is back by the time it is shown.
  helpCtxSet(name, helpId);
  const int answer = panelPickList(list, panel, nullptr, nullptr);
  helpCtxSet(name, old);
  return answer;
}

int panelPickListModal(const char* list, Panel* panel, const char* title, const char* help,
                       const char* helpName, int32_t helpId) {
  HelpCtxScope scope{};
  helpCtxPush(&scope, helpName, helpId, true);
  const int answer = panelPickList(list, panel, title, help);
  helpCtxPop(&scope);
  return answer;
}

bool panelPickListPending() { return pending.stored; }
