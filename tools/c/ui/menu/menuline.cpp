/*
 * Sets up a panel's menu bar for its run loop, filters the keys that reach the panel and takes the
 * bar down again. Opening swaps the panel's items for a copy and notes the originals in a
 * MenuLineKept, which the closing call needs to restore them. In between, key handling and item
 * changes work on the copy and its bar, so changes made then do not reach the original items.
 */
#include "ui/menu/menuline.h"

#include <algorithm>

#include "ui/con/coninputstate.h"
#include "ui/con/keycodes.h"
#include "ui/engine/paneldraw.h"
#include "ui/engine/panelopen.h"
#include "ui/menu/menubuild.h"
#include "ui/menu/menufind.h"
#include "ui/menu/menulayout.h"
#include "ui/menu/menumisc.h"
#include "ui/menu/menupanel.h"
#include "ui/menu/menurun.h"
#include "ui/panel/panelext.h"
#include "ui/panel/uialloc.h"

namespace {

MenuItem* lineItems(Panel* panel) { return static_cast<MenuItem*>(panel->menuItems); }

}  // namespace

int panelAddMiscMenu(Panel* panel, MenuItem* items, int count, const MenuItem* fixedItems,
                     int fixedCount) {
  if (!items || count <= 0 || uiTextEqualNoTilde(items[count - 1].text, kMenuMiscText) == 0)
    return 1;
  // subCount is one byte, hence the limit of 255; a negative count becomes 0.
  fixedCount = std::clamp(fixedCount, 0, 255);
  // The item and its sub-items share one block, so a single uiFree of miscItems releases both.
  auto* block = static_cast<MenuItem*>(uiAlloc(sizeof(MenuItem) * (1 + fixedCount)));
  if (!block) return -1;
  std::copy(fixedItems, fixedItems + fixedCount, block + 1);
  // back() needs at least one place, which the count test at the top ensures. A last field at
  // column 10 with width 8 puts the new item at 18.
  const MenuPlace last = menuBarLayout(items, static_cast<std::size_t>(count), nullptr).back();
  block->text = kMenuMiscText;
  block->subItems = block + 1;
  block->subCount = static_cast<uint8_t>(fixedCount);
  block->command = last.x + last.width;
  block->hotKey = kMenuNoHotKey;
  // The former block goes only once the new one is complete, so a failed allocation leaves the
  // panel as it was.
  uiFree(panel->miscItems);
  panel->miscItems = block;
  panelCommandItems(panel);
  return 0;
}

void menuLineOpen(Panel* panel, MenuLineKept* kept) {
  *kept = {panel->menuItems, panel->menuItemCount, nullptr};
  if (!panel->menuItems || panel->menuItemCount == 0) return;
  std::size_t count = panel->menuItemCount;
  RingList* attached = panel->ext ? &panel->ext->menuResources : nullptr;
  kept->copy = attached && ringCount(attached) > 0
                   ? menuBuildSubItems(lineItems(panel), &count, attached)
                   : menuBuildItems(lineItems(panel), count);
  // Without a copy the panel keeps its own items and no bar is created.
  if (!kept->copy) return;
  panel->menuItems = kept->copy;
  panel->menuItemCount = static_cast<uint32_t>(count);
  MenuItem fixed[kMenuMiscCount];
  menuMiscEntries(fixed);
  const bool misc =
      panelAddMiscMenu(panel, kept->copy, static_cast<int>(count), fixed, kMenuMiscCount) == 0;
  // Must be read after panelAddMiscMenu, which fills in the panel's Miscellaneous and command
  // items.
  const MenuExtra extra{static_cast<MenuItem*>(panel->miscItems),
                        static_cast<MenuItem*>(panel->extraCommandItems), panel->extraCommandCount};
  panel->menuBar = menuBarCreateEx(kept->copy, count, 0, misc ? &extra : nullptr);
}

void menuLineClose(Panel* panel, MenuLineKept* kept) {
  // The bar was created from the copy, so it goes before the copy is freed.
  if (panel->menuBar) {
    panelCloseMenu(panel->menuBar);
    panelFree(panel->menuBar);
    panel->menuBar = nullptr;
  }
  // A menu that was set on the panel during the loop is left in place; the former items return
  // only if the copy is still there.
  if (kept->copy && panel->menuItems == kept->copy) {
    panel->menuItems = kept->items;
    panel->menuItemCount = kept->count;
  }
  uiFree(kept->copy);
  uiFree(panel->miscItems);
  uiFree(panel->extraCommandItems);
  panel->extraCommandCount = 0;
}

int menuLineKey(Panel* panel, int key) {
  if (!panel->menuBar || key == 0) return key;
  if (key == kKeyF10 || (key == kMouseLeftDown && conInput().mouseY == 0))
    return menuBarKey(panel->menuBar, key);
  // Only a positive count swallows the key: -1 means an enabled item has the command, and 0 that
  // none was counted.
  if (key != kMouseRightDown &&
      menuCommandDisabled(lineItems(panel), panel->menuItemCount, key) > 0)
    return 0;
  return key;
}

int menuSetItem(Panel* panel, int command, const char* text, uint16_t bit, bool set) {
  if (panel->style & kStyleMenu) {
    MenuRecord* record = menuRecordOf(panel);
    const int answer =
        menuSetItemState(record->items, record->count, command, text, bit, set, panel);
    // Marks and other bits that change no field are not drawn by menuSetItemState, hence the
    // redraw here.
    if (panel->savedScreen) panelRedrawFields(panel);
    return answer;
  }
  // With a null menuBar only the item states change, as there is no field to update.
  return menuSetItemState(lineItems(panel), panel->menuItemCount, command, text, bit, set,
                          panel->menuBar);
}

int menuDisableItem(Panel* panel, int command, const char* text, bool set) {
  return menuSetItem(panel, command, text, kMenuDisabled, set);
}

int menuHideItem(Panel* panel, int command, const char* text, bool set) {
  return menuSetItem(panel, command, text, kMenuHidden, set);
}
