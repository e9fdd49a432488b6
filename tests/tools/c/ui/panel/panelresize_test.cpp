// Sources of panels with loaded menus, and the resize of an editor frame's
// window.
#include <gtest/gtest.h>

#include "ui/panel/loadedmenu.h"
#include "ui/panel/panelbits.h"
#include "ui/panel/panelext.h"
#include "ui/panel/panelmut.h"
#include "ui/panel/panelnew.h"

namespace {

TEST(PanelSourceEx, ALoadedMenuTakesTheSource) {
  Panel* panel = panelNew(0, 0, 0, 0, 0, 40, 10, 0, kNoField, 0);
  char name[10] = "OLD", file[256] = "old.lbr";
  panel->resourceName = name;
  panel->resourceFile = file;
  char newName[] = "NEW", newFile[] = "new.lbr";
  panelSetSourceEx(panel, newFile, newName, false);
  EXPECT_STREQ(name, "OLD");  // no menu, no force: nothing
  panelSetSourceEx(panel, newFile, newName, true);
  EXPECT_STREQ(name, "NEW");
  EXPECT_STREQ(file, "new.lbr");
  LoadedMenu menu{};
  panel->loadedMenu = &menu;
  char menuName[] = "MENU", menuFile[] = "menu.lbr";
  panelSetSourceEx(panel, menuFile, menuName, true);
  EXPECT_EQ(menu.resourceName, menuName);
  EXPECT_EQ(menu.resourceFile, menuFile);
  EXPECT_STREQ(name, "NEW");  // the panel's own source stays
  panel->loadedMenu = nullptr;
  panelFree(panel);
}

struct Resized {
  void* frame;
  int width, height, reserveRow;
};
Resized resized;
void recordResize(void* frame, int width, int height, int reserveRow) {
  resized = {frame, width, height, reserveRow};
}

// The hook gets the editor's frame record, whose layout is the editor's:
// the panel never reads a window out of it.
TEST(PanelWindowResize, OnlyAnEditorFramesWindow) {
  Panel* panel = panelNew(0, 0, 0, 0, 0, 40, 10, 0, kNoField, 0);
  int frame = 0;
  const PanelEditorResizeFn old = panelEditorResizeHook;
  panelEditorResizeHook = recordResize;
  EXPECT_EQ(panelWindowResize(panel, 60, 20, 1), -1);  // not an editor frame
  panel->style |= kStyleEditorWindow;
  EXPECT_EQ(panelWindowResize(panel, 60, 20, 1), -1);  // no user data
  panel->userData = reinterpret_cast<intptr_t>(&frame);
  panel->holderFlags = kHolderNoResize;
  EXPECT_EQ(panelWindowResize(panel, 60, 20, 1), -1);
  panel->holderFlags = 0;
  resized = {};
  EXPECT_EQ(panelWindowResize(panel, 60, 20, 1), 0);
  EXPECT_EQ(resized.frame, &frame);
  EXPECT_EQ(resized.width, 60);
  EXPECT_EQ(resized.height, 20);
  EXPECT_EQ(resized.reserveRow, 1);
  panelEditorResizeHook = nullptr;
  EXPECT_EQ(panelWindowResize(panel, 60, 20, 1), -1);
  panelEditorResizeHook = old;
  panelFree(panel);
}

}  // namespace
