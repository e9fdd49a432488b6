/*
 * Turns keys and mouse events into focus moves, choices and nested pop-ups. A negative answer ends
 * the panel's loop and menuLoop hands it back with the sign turned, so results change sign at each
 * level on the way up. The chosen command itself travels in the menu records, copied from a pop-up
 * to the panel that opened it. Much is done by pushing a key back, so that mouse and hot keys take
 * the same path as Enter and Down.
 */
#include "ui/menu/menuprocs.h"

#include "ui/con/keycodes.h"
#include "ui/con/keyqueue.h"
#include "ui/engine/mousehit.h"
#include "ui/engine/panelopen.h"
#include "ui/engine/statline.h"
#include "ui/help/uicontext.h"
#include "ui/menu/menufind.h"
#include "ui/menu/menuhotkeys.h"
#include "ui/menu/menupanel.h"
#include "ui/menu/menurun.h"
#include "ui/menu/menustate.h"
#include "ui/panel/panelext.h"
#include "ui/run/panelfocus.h"

namespace {

constexpr int kMouseRightUp = 516;
// The choice as menuLoop returns it: 501, for the -501 a procedure answers.
constexpr int kChosen = -kMenuChosen;

// The command of an item without sub-items, through its action when it has
// one.
int choose(Panel* panel, MenuItem* item) {
  uiSetContext(item);
  // With an action, its answer is the command, even when it is 0, and the item's own command is
  // not used.
  menuRecordOf(panel)->command = item->action ? item->action(panel, item) : item->command;
  return kMenuChosen;
}

// Runs a pop-up made for panel's item until it ends; its loop result, the
// chosen command copied into panel's record.  0 when it cannot be shown.
int runPopup(Panel* panel, Panel* popup) {
  if (!popup) return 0;
  // Inherited, so global keys are treated alike at every depth of nesting.
  popup->globalKeysOff = panel->globalKeysOff;
  if (panelShowMenu(popup) != 0) {
    panelFree(popup);
    return 0;
  }
  const int result = menuLoop(popup, 1);
  panelCloseMenu(popup);
  // Must come before the pop-up is freed, because its record lies in the same block.
  if (result == kChosen) menuRecordOf(panel)->command = menuRecordOf(popup)->command;
  panelFree(popup);
  return result;
}

int popupEnter(Panel* panel) {
  MenuItem* item = menuCurrentItem(panel);
  if (!item) return 0;
  if (item->subCount == 0) return choose(panel, item);
  if (!menuHasVisible(item->subCount, item->subItems)) return 0;
  // Field positions are relative to the panel: from a panel at column 10, row 5, an item at column
  // 1, row 3 opens its pop-up at column 12, row 9.
  const PanelField* f = panel->currentField;
  const int result =
      runPopup(panel, menuPopupAt(item->subItems, item->subCount, panel->x1 + f->x + 1,
                                  panel->y1 + f->y + 1, false));
  if (result == kChosen) return kMenuChosen;
  return result == -kMenuReopen ? 0 : -result;
}

int barOpen(Panel* bar, int key) {
  MenuItem* item = menuCurrentItem(bar);
  if (!item) return 0;
  // Down does nothing here, and neither does Enter on an item that has just a command.
  if (item->subCount == 0) return key == kKeyEnter && item->action ? choose(bar, item) : 0;
  if (!menuHasVisible(item->subCount, item->subItems)) return 0;
  MenuRecord* record = menuRecordOf(bar);
  const MenuExtra extra{record->extraItem, record->extraItems, record->extraCount};
  const bool misc = item == record->extraItem && record->extraCount > 0;
  const int result =
      runPopup(bar, menuPopupNew(item->subItems, item->subCount, bar->x1 + bar->currentField->x,
                                 bar->y1 + 1, true, misc ? &extra : nullptr));
  if (result == 0) return 0;
  if (result == kChosen) return kMenuChosen;
  // Left positive so that the bar's loop goes on and moves the focus instead of ending.
  if (result == kKeyLeft || result == kKeyRight) return result;
  return -result;
}

}  // namespace

int menuItemKey(Panel* panel, int key) {
  if (key == kKeyEsc) return kMenuReopen;
  if (key == kProcFieldInput) {
    const MenuItem* item = menuCurrentItem(panel);
    // An item without a hint blanks the line, or the previous item's hint would stay.
    statLineSetText(item && item->hint ? item->hint : "");
    menuSetLastCommand(item ? item->command : 0);
    return 0;
  }
  const bool press = key == kMouseLeftDown || key == kMouseRightDown;
  if (press && !panelMouseInside(panel)) {
    // Pushed back so that whatever runs after this menu closes can react to the same press.
    keyUnget(key);
    return kMenuReopen;
  }
  if (press || key == kMouseLeftUp || key == kMouseRightUp) {
    const int field = panelFieldAtMouse(panel);
    if (field >= 0) {
      panel->currentField = &panel->fields[field];
      // Just the left release chooses; presses and the right release move the focus.
      if (key == kMouseLeftUp) keyUnget(kKeyEnter);
    }
    return kProcFieldInput;
  }
  if (key >= 33 && key <= 254) {
    if (menuHotKeySelect(panel, key)) keyUnget(kKeyEnter);
    return 0;
  }
  return key;
}

int menuPopupProc(Panel* panel, int key) {
  return key == kKeyEnter ? popupEnter(panel) : menuItemKey(panel, key);
}

int menuFlatPopupProc(Panel* panel, int key) {
  if (key == kKeyLeft || key == kKeyRight) {
    // Queued before this pop-up ends, so the bar reads it right after moving to the neighbour.
    keyUnget(kKeyDown);
    return -key;
  }
  return menuPopupProc(panel, key);
}

int menuBarProc(Panel* bar, int key) {
  if (key == kKeyUp) return 0;
  if (key == kKeyDown || key == kKeyEnter) return barOpen(bar, key);
  if (key == kMouseLeftDown || key == kMouseRightDown) {
    if (panelMouseInside(bar)) {
      // The press moves the focus to the item under the mouse, then the queued Down opens it.
      keyUnget(kKeyDown);
      return key;
    }
    if (!menuRecordOf(bar)->stayOpen) return -key;
    keyUnget(key);
    return kMenuReopen;
  }
  return menuItemKey(bar, key);
}
