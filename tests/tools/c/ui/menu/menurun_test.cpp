// Menu bars and pop-ups running on the headless console: key scripts
// through the bar, flat and nested pop-ups, hot keys, the messages around
// a run, item states and a panel's menu line with its Miscellaneous pop-up.
#include "ui/menu/menurun.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../run/runfixture.h"
#include "console/msgbox.h"
#include "files/fssysname.h"
#include "menuitems.h"
#include "ui/con/keycodes.h"
#include "ui/engine/panelopen.h"
#include "ui/help/uicontext.h"
#include "ui/menu/menubuild.h"
#include "ui/menu/menudraw.h"
#include "ui/menu/menufind.h"
#include "ui/menu/menuline.h"
#include "ui/menu/menumisc.h"
#include "ui/menu/menupanel.h"
#include "ui/menu/menustate.h"
#include "ui/panel/colorset.h"
#include "ui/panel/panelext.h"
#include "ui/panel/panelnew.h"
#include "ui/run/panelrun.h"
#include "ui/run/runstate.h"

namespace {

constexpr int kKeyF4 = 318;
constexpr int kKeyF10 = 324;

// A bar of "File" (Open 1001, Save 1002, Export -> Text 1101) and "Edit"
// (Copy 2001).
class MenuRun : public RunTest {
 protected:
  // The nested array is filled before the ones that point to it only for reading's sake; what
  // counts is that the columns are numbered last, once both bar texts are known.
  void SetUp() override {
    RunTest::SetUp();
    exportItems[0] = command(" ~T~ext ", 1101);
    file[0] = command(" ~O~pen ", 1001);
    file[1] = command(" ~S~ave ", 1002);
    file[2] = popup(" E~x~port ", exportItems, 1);
    edit[0] = command(" ~C~opy ", 2001);
    top[0] = popup("~F~ile", file, 3);
    top[1] = popup("~E~dit", edit, 1);
    menuNumberColumns(top, 2);
  }
  // Only tests that called makeBar have a bar to take down. It is closed before it is freed, and
  // both happen while the base class still has its console.
  void TearDown() override {
    if (bar) {
      panelCloseMenu(bar);
      panelFree(bar);
    }
    RunTest::TearDown();
  }
  // Item states and replaced items must be set before this call, as the bar is built from top as
  // it is now. The pointer is kept so that TearDown can free the bar.
  Panel* makeBar() {
    bar = menuBarCreate(top, 2, 0);
    return bar;
  }
  MenuItem exportItems[1], file[3], edit[1], top[2];
  Panel* bar = nullptr;
};

TEST_F(MenuRun, KeyScriptsThroughTheBarAndItsPopUps) {
  struct Case {
    const char* what;
    std::vector<int> keys;
    int command;
  };
  // Esc depends on the depth. In the nested case Down opens File at Open, Up wraps to Export,
  // Enter opens its pop-up, Esc returns to Export, Up reaches Save and Enter gives 1002. In a flat
  // pop-up, one directly below the bar, Esc ends the whole run with 0.
  const std::vector<Case> cases = {
      {"Down opens, Enter chooses", {kKeyDown, kKeyEnter}, 1001},
      {"Enter opens as well", {kKeyEnter, kKeyDown, kKeyEnter}, 1002},
      {"Up wraps to the nested pop-up's item", {kKeyDown, kKeyUp, kKeyEnter, kKeyEnter}, 1101},
      {"hot keys open and choose", {kKeyDown, 'x', 't'}, 1101},
      {"Esc in a nested pop-up goes back to its parent",
       {kKeyDown, kKeyUp, kKeyEnter, kKeyEsc, kKeyUp, kKeyEnter},
       1002},
      {"Right on the bar", {kKeyRight, kKeyDown, kKeyEnter}, 2001},
      {"Right in a flat pop-up opens the neighbour's", {kKeyDown, kKeyRight, kKeyEnter}, 2001},
      {"Left wraps to the last pop-up", {kKeyDown, kKeyLeft, kKeyEnter}, 2001},
      {"a bar hot key opens its pop-up", {'e', kKeyEnter}, 2001},
      {"Esc on the bar", {kKeyEsc}, 0},
      {"Esc in a flat pop-up closes the bar", {kKeyDown, kKeyEsc}, 0},
      {"Up on the bar does nothing", {kKeyUp, kKeyEsc}, 0},
  };
  makeBar();
  // Creating the bar already draws it, without focus. Each run has to return to this picture.
  const std::string shown = screen();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // One bar serves all cases and remembers its place, so each script has to start again from
    // File.
    bar->currentField = &bar->fields[0];
    for (int key : c.keys) keys({key});
    EXPECT_EQ(menuBarRun(bar, true), c.command);
    EXPECT_EQ(keyPop(), 0);          // every key was used
    EXPECT_TRUE(screen() == shown);  // nothing left drawn focused
    EXPECT_FALSE(menuFlagGet());
  }
}

TEST_F(MenuRun, TheChosenItemBecomesTheContext) {
  makeBar();
  keys({kKeyDown, kKeyDown, kKeyEnter});
  EXPECT_EQ(menuBarRun(bar, true), 1002);
  // The context is the address of the caller's own item, not of a copy, so the arrays must live as
  // long as it is used.
  EXPECT_EQ(uiGetContext(), &file[1]);
}

int helpCommand = -1;
bool helpInMenu = false;
// The hook runs in the middle of the menu loop, so what it sees is saved for the test to check
// afterwards. F1 is answered with 0 and thereby used up; other keys pass through.
int helpHook(Panel*, int key) {
  helpCommand = menuLastCommand();
  helpInMenu = menuFlagGet();
  return key == kKeyF1 ? 0 : key;
}

TEST_F(MenuRun, HelpSeesTheFocusedItemsCommand) {
  // The hook is set for the whole program, so the earlier one is kept and put back at the end.
  const PanelKeyHook before = panelSetHelpHook(helpHook);
  makeBar();
  keys({kKeyDown, kKeyDown, kKeyF1, kKeyEsc});
  EXPECT_EQ(menuBarRun(bar, true), 0);
  EXPECT_EQ(helpCommand, 1002);
  EXPECT_TRUE(helpInMenu);
  EXPECT_EQ(menuLastCommand(), 0);  // cleared when the menu ended
  panelSetHelpHook(before);
}

TEST_F(MenuRun, DisabledAndHiddenItemsCannotBeChosen) {
  // States set before the bar is made hold in it.
  menuSetItemState(top, 2, 1001, nullptr, kMenuDisabled, true, nullptr);
  menuSetItemState(top, 2, 2001, nullptr, kMenuHidden, true, nullptr);
  ASSERT_TRUE(top[1].state & kMenuHidden);  // its only item hidden
  makeBar();
  EXPECT_EQ(row(0, 0, 14), "  File        ");
  // Down opens File on the first item that can be chosen, which is Save, since Open is disabled.
  keys({kKeyRight, kKeyDown, kKeyEnter});  // Right finds no other item
  EXPECT_EQ(menuBarRun(bar, true), 1002);
  // From Save the first Up passes over Open and wraps to Export, the second returns to Save.
  keys({kKeyDown, kKeyUp, kKeyUp, kKeyEnter});  // Open is skipped going round
  EXPECT_EQ(menuBarRun(bar, true), 1002);
}

TEST_F(MenuRun, AHotKeyOfTwoItemsMovesWithoutChoosing) {
  // None of these has a hot key of its own, so the first letter of the text answers. Save and Send
  // share S on purpose.
  MenuItem items[3] = {command("Save", 1), command("Send", 2), command("Quit", 3)};
  struct Case {
    std::vector<int> keys;
    int command;
  };
  // The search starts after the focused item. From Save, S goes to Send; Enter there gives 2, and
  // Down before it leads on to Quit and 3.
  const Case cases[] = {
      {{'q'}, 3},                       // one match: chosen at once
      {{'s', kKeyDown, kKeyEnter}, 3},  // two: the next one is focused only
      {{'s', kKeyEnter}, 2},
      {{'z', kKeyEnter}, 1},  // none: nothing moves
  };
  for (const Case& c : cases) {
    for (int key : c.keys) keys({key});
    // A fresh pop-up for each case, so the focus starts on the first item again. The test keeps no
    // pointer to it, unlike those that call menuLoop and do the showing, closing and freeing
    // themselves.
    EXPECT_EQ(menuRunPopup(menuPopupAt(items, 3, 10, 5, false), 1), c.command);
  }
}

// Writing the result and returning 1 answers for the menu, which then does not run at all.
int32_t answerRun(MsgRecord* message) {
  static_cast<MenuRunRequest*>(message->object)->result = 2001;
  return 1;
}
// Sees the command after the choice. It answers -1 for commands other than 1001 and leaves their
// result alone.
int32_t replaceChosen(MsgRecord* message) {
  auto* request = static_cast<MenuRunRequest*>(message->object);
  if (request->result != 1001) return -1;
  request->result = 4242;
  return 1;
}

TEST_F(MenuRun, HandlersMayAnswerForTheMenuOrReplaceItsCommand) {
  makeBar();
  msgHandlerAdd(answerRun, kMsgMenuBarRun);
  keys({'x'});
  EXPECT_EQ(menuBarRun(bar, true), 2001);
  // The key is still in the queue, which proves that nothing read it. Taking it out here also
  // keeps it from reaching the next run.
  EXPECT_EQ(keyPop(), 'x');  // the bar did not run
  // Though Copy was never focused, it is the context: the item is looked up by the command the
  // handler gave.
  EXPECT_EQ(uiGetContext(), &edit[0]);
  // Without this the next bar run would be answered with 2001 as well and would never get to a
  // choice.
  msgHandlerRemove(answerRun, kMsgMenuBarRun);

  msgHandlerAdd(replaceChosen, kMsgMenuBarChosen);
  keys({kKeyDown, kKeyEnter});
  EXPECT_EQ(menuBarRun(bar, true), 4242);
  msgHandlerAdd(answerRun, kMsgMenuPopupRun);
  msgHandlerAdd(replaceChosen, kMsgMenuPopupChosen);
  // The run handler decides first and no key is read. The other handler does not change 2001, as
  // it replaces only 1001.
  EXPECT_EQ(menuRunPopup(menuPopupAt(file, 3, 10, 5, false), 1), 2001);
  msgHandlerRemove(answerRun, kMsgMenuPopupRun);
  keys({kKeyEnter});
  EXPECT_EQ(menuRunPopup(menuPopupAt(file, 3, 10, 5, false), 1), 4242);
}

// With 0 as the second argument Esc does not end the loop: the pop-up goes on, Down moves from
// Open to Save and Enter chooses it. With 1 the same key ends it. The loop's result only tells how
// it ended, 501 for a choice and 256 for Esc; the command itself is in the record.
TEST_F(MenuRun, StayOpenZeroReopensAfterEsc) {
  Panel* p = menuPopupAt(file, 3, 10, 5, false);
  ASSERT_EQ(panelShowMenu(p), 0);
  keys({kKeyEsc, kKeyDown, kKeyEnter});
  EXPECT_EQ(menuLoop(p, 0), 501);
  EXPECT_EQ(menuRecordOf(p)->command, 1002);
  keys({kKeyEsc});
  EXPECT_EQ(menuLoop(p, 1), 256);
  panelCloseMenu(p);
  panelFree(p);
}

// The loop ends with the arrow key as its result, so that the bar can move to the neighbour. The
// Down it puts back into the queue is what then opens the neighbour's pop-up.
TEST_F(MenuRun, AFlatPopUpAnswersLeftAndRightAndPushesBackDown) {
  for (int key : {kKeyLeft, kKeyRight}) {
    Panel* p = menuPopupAt(file, 3, 10, 5, true);
    ASSERT_EQ(panelShowMenu(p), 0);
    keys({key});
    EXPECT_EQ(menuLoop(p, 1), key);
    EXPECT_EQ(keyRead(), kKeyDown);
    panelCloseMenu(p);
    panelFree(p);
  }
}

int actionCalls = 0;
// The return value becomes the result of the menu, so helpId merely serves as a place to put the
// expected number.
int action(Panel* panel, MenuItem* item) {
  ++actionCalls;
  EXPECT_TRUE(panel->style & kStyleMenu);
  return item->helpId;  // the command it gives
}

TEST_F(MenuRun, ActionItemsRunAndGiveTheirAnswer) {
  MenuItem items[2] = {command("Run", 0), command("Other", 5)};
  items[0].action = action;
  items[0].helpId = 77;
  actionCalls = 0;
  // The item's command is 0, so the 77 can only come from its action.
  keys({kKeyEnter});
  EXPECT_EQ(menuRunPopup(menuPopupAt(items, 2, 10, 5, false), 1), 77);
  EXPECT_EQ(actionCalls, 1);
  EXPECT_EQ(uiGetContext(), &items[0]);
  // Copied before makeBar, since the bar is built from top. The item has no sub items, so Down has
  // nothing to open and the action runs once, on Enter.
  top[1] = items[0];  // an action on the bar itself
  makeBar();
  keys({kKeyRight, kKeyDown, kKeyEnter});  // Down does nothing on it
  EXPECT_EQ(menuBarRun(bar, true), 77);
  EXPECT_EQ(actionCalls, 2);
}

TEST_F(MenuRun, APopUpThatDoesNotFitIsReported) {
  // Static because the hook is a lambda without captures; cleared because it would keep its
  // content if the test were repeated.
  static std::vector<std::string> shown;
  shown.clear();
  const MsgBoxFn before = msgSetBoxHook([](int flags, const char* text) {
    shown.push_back(std::to_string(flags) + " " + fsCpToUtf8(text, cpKtOem));
    return 27;
  });
  const std::string wide(90, 'w');
  // 90 columns of text are wider than the screen, and the 30 rows below are higher. Both end in a
  // null pointer and the same message, so callers have to check for null.
  MenuItem items[1] = {command(wide.c_str(), 1)};
  EXPECT_EQ(menuPopupAt(items, 1, 10, 5, false), nullptr);
  MenuItem tall[30];
  for (MenuItem& item : tall) item = command("item", 1);
  EXPECT_EQ(menuPopupAt(tall, 30, 10, 5, false), nullptr);
  // The leading 1 is the flags value the hook puts before the text.
  const std::string message = "1 Размеры консольного окна недостаточны для отображения меню";
  EXPECT_EQ(shown, (std::vector<std::string>{message, message}));
  // A pop-up past the right edge is moved in, one past the bottom moved up.
  Panel* p = menuPopupAt(file, 3, 75, 23, false);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->x2, 77);
  EXPECT_EQ(p->y2, 23);
  panelFree(p);
  msgSetBoxHook(before);
}

TEST_F(MenuRun, PopUpItemsAreDrawnWithMarksHotKeysAndStates) {
  // An item with an empty text becomes a dividing line across the whole inner width.
  MenuItem items[4] = {command(" ~O~pen ", 1), command("", 0), command("Gone", 3),
                       popup("More", exportItems, 1)};
  items[2].state = kMenuDisabled;
  menuAssignHotKeys(nullptr, items, 4);  // 'M' for "More", which has no marks
  Panel* p = menuPopupAt(items, 4, 10, 5, false);
  ASSERT_EQ(panelShowMenu(p), 0);
  // The frame takes one column on each side, so the items start at column 11 and row 6 of a box
  // placed at 10,5.
  const int width = p->x2 - p->x1 - 1;
  EXPECT_EQ(width, 8);  // "More" + blanks + the sub-menu mark
  EXPECT_EQ(row(6, 11, width), " Open   ");
  EXPECT_EQ(row(7, 11, width), std::string(width, '\xC4'));
  EXPECT_EQ(row(8, 11, width), " Gone   ");
  EXPECT_EQ(row(9, 11, width), " More \x10 ");
  const uint32_t flags = p->flags;
  // Mind the argument order: cell takes column and row, while row takes the row first. Column 11
  // is the leading blank, 12 the hot key O in its own colour and 13 the plain p.
  EXPECT_EQ(cell(12, 6).attr, uiColorEx(flags, kElemColorItem, 0));
  EXPECT_EQ(cell(13, 6).attr, uiColor(flags, kElemColorItem, 0));
  // Open is the current field; drawing it focused changes both its colours and leaves the other
  // rows alone.
  menuDrawItem(p, p->currentField, true);
  EXPECT_EQ(cell(12, 6).attr, uiColorEx(flags, kElemItemFocused, 0));
  EXPECT_EQ(cell(13, 6).attr, uiColor(flags, kElemItemFocused, 0));
  EXPECT_EQ(cell(11, 7).attr, uiColor(flags, kElemColorItem, 0));
  EXPECT_EQ(cell(12, 8).attr, uiColor(flags, kElemButton, 0));  // cannot be chosen
  EXPECT_EQ(cell(12, 9).attr, uiColorEx(flags, kElemColorItem, 0));
  EXPECT_EQ(cell(13, 9).attr, uiColor(flags, kElemColorItem, 0));
  panelCloseMenu(p);
  panelFree(p);
}

// A panel with the bar's items as its menu line; its procedure logs the
// commands (1000 and above) and the keys of the Miscellaneous pop-up.
std::vector<int> received;
// Unlike a plain command log this keeps F1 and Esc too, so the 27 that closes a run shows up last
// in the expected lists.
int formProc(Panel*, int code) {
  if (code >= 1000 || code == kKeyF1 || code == kKeyEsc) received.push_back(code);
  return code == kKeyEsc ? -27 : code;
}
// Answers with a number other than the key, so that a logged 1501 proves the callback was asked
// about 1500.
int registered(Panel*, int key, intptr_t) { return key + 1; }

class MenuLine : public MenuRun {
 protected:
  // The name has to match the one used in panelRegisterCommand, or the panel would get none of the
  // registered commands.
  void SetUp() override {
    MenuRun::SetUp();
    received.clear();
    form = panelNewProc(0x200, 0, 0, 10, 5, 60, 15, formProc, 0, 0, kNoField, nullptr, nullptr);
    form->resourceName = name;
    panelSetMenu(form, top, 2);
  }
  // The registry outlives the test, so it is emptied here; the form goes before the base class
  // takes the console down.
  void TearDown() override {
    panelCommandClear();
    panelFree(form);
    MenuRun::TearDown();
  }
  char name[10] = "ACCOUNTS";
  Panel* form = nullptr;

 public:
  // Public because a panel procedure calls it through a MenuLine pointer, from where a protected
  // member could not be reached.
  std::string topRow() const { return row(0, 0, 22); }
};

TEST_F(MenuLine, F10AndTheMiscellaneousPopUpGiveThePanelCommands) {
  panelRegisterCommand("ACCOUNTS", 1500, registered, 0, "Report", "Report hint", 0);
  panelRegisterCommand("OTHER", 1600, registered, 0, "Other", nullptr, 0);
  struct Case {
    const char* what;
    std::vector<int> keys;
    std::vector<int> received;
  };
  // Left from File wraps to the Miscellaneous item, and Down opens its pop-up on Help. Up wraps to
  // the last entry, the registered Report, and a second Up reaches the exit entry. That one gives
  // 27 and ends the panel, so its script needs no Esc.
  const std::vector<Case> cases = {
      {"a command", {kKeyF10, kKeyDown, kKeyEnter, kKeyEsc}, {1001, 27}},
      {"a registered command after the fixed entries",
       {kKeyF10, kKeyLeft, kKeyDown, kKeyUp, kKeyEnter, kKeyEsc},
       {1501, 27}},
      {"the exit entry", {kKeyF10, kKeyLeft, kKeyDown, kKeyUp, kKeyUp, kKeyEnter}, {27}},
      {"the help entry", {kKeyF10, kKeyLeft, kKeyDown, kKeyEnter, kKeyEsc}, {315, 27}},
      {"F10 and Esc give nothing", {kKeyF10, kKeyEsc, kKeyEsc}, {27}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    received.clear();
    for (int key : c.keys) keys({key});
    EXPECT_EQ(panelRun(form), -27);
    EXPECT_EQ(received, c.received);
    // What the run builds for the bar, the Miscellaneous entries and the registered items is gone
    // afterwards, so the next case starts from the same form.
    EXPECT_EQ(form->menuBar, nullptr);
    EXPECT_EQ(form->menuItems, top);  // the panel's own items are back
    EXPECT_EQ(form->miscItems, nullptr);
    EXPECT_EQ(form->extraCommandItems, nullptr);
  }
}

TEST_F(MenuLine, TheBarShowsOnTheTopRowWhileThePanelRuns) {
  // The procedure has no captures, so it works through statics. This one hides the fixture's item
  // array of the same name.
  static std::string top;
  top.clear();
  static MenuLine* self = nullptr;
  self = this;
  form->proc = [](Panel* panel, int code) {
    if (code == kKeyF3) top = self->topRow();
    (void)panel;
    return code == kKeyEsc ? -27 : code;
  };
  const std::string before = screen();
  keys({kKeyF3, kKeyEsc});
  panelRun(form);
  // The row is read while the panel runs, since the bar is gone once panelRun returns. Its 22
  // columns are the three texts with a blank on each side: 6 + 6 + 8, after... two more at the
  // edges.
  EXPECT_EQ(fsCpToUtf8(top, cpKtOem), "  File  Edit  Разное  ");
  EXPECT_TRUE(screen() == before);
}

TEST_F(MenuLine, AKeyOfOnlyDisabledItemsIsSwallowed) {
  // The command's key is checked against the menu line even when no menu is open: 1002 never
  // reaches the procedure, 1001 does.
  menuDisableItem(form, 1002, nullptr, true);
  keys({1002, 1001, kKeyEsc});
  panelRun(form);
  EXPECT_EQ(received, (std::vector<int>{1001, 27}));
  // In the bar the disabled item is skipped as well.
  received.clear();
  // The second Down goes from Open past Save to Export, the first Enter opens the nested pop-up
  // and the second gives 1101.
  keys({kKeyF10, kKeyDown, kKeyDown, kKeyEnter, kKeyEnter, kKeyEsc});  // Save skipped
  panelRun(form);
  EXPECT_EQ(received, (std::vector<int>{1101, 27}));
}

TEST_F(MenuLine, HidingTheOnlySubItemHidesItsBarItemInTheRunningBar) {
  // The items change from inside the procedure, while the bar exists. The code is then handed to
  // formProc, so commands are still logged and Esc still ends the run.
  form->proc = [](Panel* panel, int code) {
    if (code == kKeyF3) menuHideItem(panel, 2001, nullptr, true);
    if (code == kKeyF4) menuHideItem(panel, 2001, nullptr, false);
    return formProc(panel, code);
  };
  keys({kKeyF3, kKeyF10, kKeyRight, kKeyDown, kKeyEnter, kKeyF4, kKeyF10, kKeyRight, kKeyDown,
        kKeyEnter, kKeyEsc});
  panelRun(form);
  // Hidden, Right goes from File to the Miscellaneous item (Help, F1);
  // shown again, Right from File is Edit.
  EXPECT_EQ(received, (std::vector<int>{315, 2001, 27}));
  EXPECT_FALSE(top[1].state & kMenuHidden);  // the panel's own items untouched
}

}  // namespace
