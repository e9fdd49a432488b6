// Menus read from a resource library: a bar of its own, a panel's menu
// line and a menu attached to a panel's menu line, run with key scripts.
#include "ui/menu/menuload.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../res/restest.h"
#include "../run/runfixture.h"
#include "console/msgbox.h"
#include "kttest.h"
#include "menubodies.h"
#include "ui/con/keycodes.h"
#include "ui/engine/panelopen.h"
#include "ui/menu/menubody.h"
#include "ui/menu/menubuild.h"
#include "ui/menu/menurun.h"
#include "ui/panel/panelext.h"
#include "ui/panel/panelnew.h"
#include "ui/run/panelrun.h"

namespace {

constexpr int kKeyF10 = 324;

std::vector<int> received;
// Only commands are logged, so Esc leaves no trace in received. Esc turns into -27, the value with
// which panelRun then returns; other codes go on unchanged.
int formProc(Panel*, int code) {
  if (code >= 1000) received.push_back(code);
  return code == kKeyEsc ? -27 : code;
}

class MenuLoad : public RunTest {
 protected:
  // BROKEN is the same body cut off after nine bytes, so it is found in the library but cannot be
  // read to its end. The box hook keeps error messages from waiting for an answer and collects
  // them instead.
  void SetUp() override {
    RunTest::SetUp();
    received.clear();
    path = dir.file("menus.lbr");
    ASSERT_EQ(resLibOpen(lib.get(), path.c_str(), kResOpenCreate | kResOpenNew), 0);
    ASSERT_EQ(restest::writeBytes(lib.get(), "MAIN", kResKindMenu, smallBody()), 0);
    ASSERT_EQ(restest::writeBytes(lib.get(), "BROKEN", kResKindMenu, smallBody().substr(0, 9)), 0);
    before = msgSetBoxHook([](int, const char* text) {
      messages().push_back(text);
      return 27;
    });
    messages().clear();
    form = panelNewProc(0x200, 0, 0, 10, 5, 60, 15, formProc, 0, 0, kNoField, nullptr, nullptr);
  }
  // The form goes first, while the console set up by the base class still exists.
  void TearDown() override {
    panelFree(form);
    msgSetBoxHook(before);
    RunTest::TearDown();
  }
  // The hook is a lambda without captures, as a plain function pointer requires, so it reaches the
  // list through a static function. The list outlives a test, hence the clear in SetUp.
  static std::vector<std::string>& messages() {
    static std::vector<std::string> shown;
    return shown;
  }
  // Declared before lib, so it is destroyed after it and the library's file does not lose its
  // directory first.
  kttest::TempDir dir;
  std::string path;
  restest::OpenLib lib;
  MsgBoxFn before = nullptr;
  Panel* form = nullptr;
};

TEST_F(MenuLoad, AMenuOfItsOwnRunsOnTheTopRow) {
  // Loading already draws the bar, before any run, so the empty screen has to be saved here. It
  // must be back after menuFree.
  const std::string empty = screen();
  LoadedMenu* menu = menuLoad(lib.get(), "MAIN");
  ASSERT_NE(menu, nullptr);
  EXPECT_STREQ(menu->resourceName, "MAIN");
  EXPECT_EQ(std::string(menu->resourceFile), path);
  EXPECT_EQ(loadedMenuItems(menu)[1].command, 5);  // after "Файл"
  EXPECT_EQ(row(0, 0, 6), oem("  Файл"));
  keys({kKeyDown, kKeyEnter});
  EXPECT_EQ(menuRunLoaded(menu), 1001);
  // Enter on the command item does not end the run, so the script needs Esc to get out, and the
  // result is 0.
  keys({kKeyRight, kKeyEnter, kKeyEsc});  // a top command item gives nothing
  EXPECT_EQ(menuRunLoaded(menu), 0);
  EXPECT_EQ(keyPop(), 0);
  menuFree(menu);
  EXPECT_TRUE(screen() == empty);
  EXPECT_EQ(menuRunLoaded(nullptr), 0);
}

TEST_F(MenuLoad, RecordsThatCannotBeReadAreReported) {
  EXPECT_EQ(menuLoad(lib.get(), "NONE"), nullptr);
  EXPECT_EQ(menuLoad(lib.get(), "BROKEN"), nullptr);
  EXPECT_EQ(panelLoadMenu(form, lib.get(), "BROKEN"), -1);
  EXPECT_EQ(panelAttachMenuResource(form, lib.get(), "NONE", 0, nullptr), -1);
  // One message for each of the four failed calls. Index 1 is the first BROKEN, a record that
  // exists but is cut short.
  ASSERT_EQ(messages().size(), 4u);
  EXPECT_NE(messages()[1].find(oem("Невозможно прочитать ресурс")), std::string::npos);
  EXPECT_EQ(form->menuItems, nullptr);
}

// The form keeps the loaded menu in loadedMenu and points its menu line at it. Setting another
// menu line drops both, so pointers into the loaded items must not be kept beyond that.
TEST_F(MenuLoad, APanelsMenuLineFromTheLibrary) {
  ASSERT_EQ(panelLoadMenu(form, lib.get(), "MAIN"), 0);
  ASSERT_NE(form->loadedMenu, nullptr);
  EXPECT_EQ(form->menuItemCount, 2u);
  keys({kKeyF10, kKeyDown, kKeyEnter, kKeyEsc});
  EXPECT_EQ(panelRun(form), -27);
  EXPECT_EQ(received, std::vector<int>{1001});
  // Another menu line frees the loaded one.
  MenuItem mine[1] = {};
  mine[0].text = "Mine";
  panelSetMenu(form, mine, 1);
  EXPECT_EQ(form->loadedMenu, nullptr);
}

// The loaded items stand to the right of Edit: Right from Edit reaches the loaded pop-up with
// 1001. The second F10 starts there, so Left leads back to Edit and 2001.
TEST_F(MenuLoad, AnAttachedMenuJoinsTheMenuLine) {
  MenuItem edit[1] = {}, top[1] = {};
  edit[0].text = "Copy", edit[0].command = 2001;
  top[0].text = "~E~dit", top[0].subItems = edit, top[0].subCount = 1;
  // The pop-up's command is its column on the bar, so a hand-built line needs this step before it
  // is used.
  menuNumberColumns(top, 1);
  panelSetMenu(form, top, 1);
  ASSERT_EQ(panelAttachMenuResource(form, lib.get(), "MAIN", 0, "Edit"), 0);
  // The bar keeps its place between two F10.
  keys({kKeyF10, kKeyRight, kKeyDown, kKeyEnter, kKeyF10, kKeyLeft, kKeyDown, kKeyEnter, kKeyEsc});
  panelRun(form);
  EXPECT_EQ(received, (std::vector<int>{1001, 2001}));
  // Attaching does not replace the panel's own array, which is the one in place after the run.
  EXPECT_EQ(form->menuItems, top);
}

}  // namespace
