/*
 * Runs menu panels until a command is chosen or the menu is left. menuLoop does the running;
 * menuBarRun and menuRunPopup surround it with messages, the first of which can answer in place of
 * the loop and the second replace the command. A bar stays the caller's, while menuRunPopup frees
 * its pop-up on every path, so the caller must not touch it afterwards.
 */
#include "ui/menu/menurun.h"

#include "ui/con/coninput.h"
#include "ui/con/keycodes.h"
#include "ui/con/keyqueue.h"
#include "ui/engine/mousehit.h"
#include "ui/engine/panelopen.h"
#include "ui/help/uicontext.h"
#include "ui/menu/menufind.h"
#include "ui/menu/menupanel.h"
#include "ui/menu/menuprocs.h"
#include "ui/menu/menustate.h"
#include "ui/msg/msghandler.h"
#include "ui/panel/panelext.h"
#include "ui/run/panelrun.h"
#include "ui/tools/panelscope.h"

namespace {

constexpr int kChosen = -kMenuChosen;

// True when a handler answered the message for the menu.
bool answered(int code, MenuRunRequest* request, MenuRecord* record) {
  // Any answer other than 1, including the negative codes for no handler, lets the menu carry on
  // by itself.
  return msgSend(code, request, reinterpret_cast<intptr_t>(record)) == 1;
}

// A chosen command as the handlers of code let it be.
int confirmed(int code, int command, MenuRunRequest* request, MenuRecord* record) {
  if (command == 0) return 0;
  // The request carries the command out and the replacement back; a changed result counts only
  // with an answer of 1.
  request->result = command;
  return answered(code, request, record) ? request->result : command;
}

}  // namespace

int menuLoop(Panel* menuPanel, int stayOpen) {
  // Set before the loop, since menuBarProc reads it to decide what a press outside the bar does.
  menuRecordOf(menuPanel)->stayOpen = static_cast<uint8_t>(stayOpen);
  PanelScope scope;
  panelScopeEnter(&scope, menuPanel, false);
  menuFlagSet(true);
  int result = 0;
  do {
    result = panelLoop(menuPanel);
  } while (stayOpen == 0 && result == kMenuReopen);
  menuFlagSet(false);
  panelScopeLeave(&scope);
  return -result;
}

int menuBarRun(Panel* bar, bool keyboard) {
  if (!keyboard) {
    const int field = panelFieldAtMouse(bar);
    if (field < 0) return 0;
    bar->currentField = &bar->fields[field];
  }
  keyUnget(0);
  MenuRecord* record = menuRecordOf(bar);
  MenuRunRequest request{0, keyboard ? 1 : 0};
  int command = 0;
  if (answered(kMsgMenuBarRun, &request, record)) {
    command = request.result;
    MenuItem* parent = nullptr;
    uiSetContext(menuFindItem(record->items, record->count, command, nullptr, &parent));
    record->command = command;
  } else {
    uiSetContext(nullptr);
    // The record's command is read just after a choice; leaving with Esc gives 0.
    command = menuLoop(bar, 1) == kChosen ? record->command : 0;
  }
  command = confirmed(kMsgMenuBarChosen, command, &request, record);
  conSetModFlags(conGetModFlags() & ~kKeyUngetFlag);
  return command;
}

int menuBarKey(Panel* bar, int key) {
  int command = 0;
  if (key == kKeyF10) command = menuBarRun(bar, true);
  if (key == kMouseLeftDown) command = menuBarRun(bar, false);
  return command != 0 ? command : key;
}

int menuRunPopup(Panel* popup, int mode) {
  if (panelShowMenu(popup) != 0) {
    panelFree(popup);
    return 0;
  }
  MenuRecord* record = menuRecordOf(popup);
  MenuRunRequest request{0, 1};
  int command = 0;
  if (answered(kMsgMenuPopupRun, &request, record)) {
    command = request.result;
  } else if (menuLoop(popup, mode) == kChosen) {
    command = record->command;
  }
  // The pop-up leaves the screen before the handlers run but is freed after them, because they
  // receive a pointer to its record.
  panelCloseMenu(popup);
  command = confirmed(kMsgMenuPopupChosen, command, &request, record);
  panelFree(popup);
  return command;
}
