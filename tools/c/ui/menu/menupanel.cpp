/*
 * Builds the bar and pop-up panels that display menu items. A new panel carries its menu record in
 * its own extra bytes, gets one field per item in item order, and then has its record filled and
 * its first selectable field chosen. Keeping the order matters, because a field's index is what
 * leads back from the current field to its item. The record points at the caller's item arrays, so
 * these must outlive the panel.
 */
#include "ui/menu/menupanel.h"

#include <algorithm>
#include <cstring>

#include "console/msgbox.h"
#include "core/fieldtype.h"
#include "money/cp866lit.h"
#include "ui/con/constate.h"
#include "ui/engine/panelopen.h"
#include "ui/menu/menubody.h"
#include "ui/menu/menulayout.h"
#include "ui/menu/menuprocs.h"
#include "ui/panel/panelext.h"
#include "ui/panel/panellinks.h"
#include "ui/panel/panelnew.h"

namespace {

constexpr auto kNoRoom = cp866Lit("Размеры консольного окна недостаточны для отображения меню");
// The record's counts and the panel's initialField are single bytes, so a larger number would be
// cut off.
constexpr std::size_t kMaxFields = 255;

// Used for pop-ups; the bar has a looser test, so a top item with nothing behind it can still take
// the focus.
bool choosable(const MenuItem& item) {
  return !(item.state & kMenuCommandOff) && !menuSeparatorText(item.text) &&
         (item.subCount > 0 || item.action || item.command != 0);
}

Panel* newMenuPanel(int fields, int x1, int y1, int x2, int y2, PanelProc proc) {
  Panel* panel =
      panelNew(kMenuPanelFlags, fields, 0, x1, y1, x2, y2, 0, kNoField, sizeof(MenuRecord));
  if (!panel) return nullptr;
  panel->style = kStyleMenu;
  panel->proc = proc;
  // The record lies inside the panel's block and goes away with it; menuRecordOf finds it through
  // this pointer.
  panel->userData = reinterpret_cast<intptr_t>(panelExtra(panel));
  return panel;
}

// An item that cannot be selected still gets a field, of the other kind, so that field and item
// indexes stay in step.
void addItemField(Panel* panel, const MenuItem& item, const char* text, bool selectable, int x,
                  int y, int width, int height) {
  panelAddField(panel, selectable ? kMenuFieldKind : kMenuFieldKindOff, 0, FT_STRING,
                const_cast<char*>(text), static_cast<int32_t>(std::strlen(text) + 1), x, y, width,
                height, 0, 0, 0, 0, static_cast<uint32_t>(item.helpId));
}

// Needs all fields in place, since it searches them for the first that can take the focus.
void finish(Panel* panel) {
  const int first = panelFirstField(panel->fields, panel->fieldCount);
  panel->initialField = first >= 0 ? static_cast<uint8_t>(first) : kNoField;
}

// A null panel passes straight through, so callers can wrap a constructor that may fail.
Panel* shown(Panel* panel) {
  if (panel && panelShowMenu(panel) != 0) {
    panelFree(panel);
    return nullptr;
  }
  return panel;
}

}  // namespace

MenuRecord* menuRecordOf(Panel* menuPanel) {
  return reinterpret_cast<MenuRecord*>(menuPanel->userData);
}

MenuItem* menuCurrentItem(Panel* menuPanel) {
  if (!menuPanel->currentField) return nullptr;
  // The distance from the start of the field array is the field's index.
  return menuFieldItem(menuPanel, static_cast<int>(menuPanel->currentField - menuPanel->fields));
}

Panel* menuBarNew(MenuItem* items, std::size_t count, int row, const MenuExtra* extra) {
  const MenuItem* extraItem = extra ? extra->misc : nullptr;
  // The extra item counts too: 255 items fit alone but are refused together with one. The check
  // comes before the hot keys are assigned, so a refusal leaves the items alone.
  if (count + (extraItem ? 1 : 0) > kMaxFields) return nullptr;
  menuAssignHotKeys(extra, items, count);
  const int cols = conState().cols;
  Panel* bar = newMenuPanel(static_cast<int>(count) + (extraItem ? 1 : 0), 0, row, cols - 1, row,
                            menuBarProc);
  if (!bar) return nullptr;
  const std::vector<MenuPlace> places = menuBarLayout(items, count, extraItem);
  for (std::size_t i = 0; i < places.size(); ++i) {
    // The place after the last item belongs to the extra item: with 3 items, places[3] is its own.
    const MenuItem& item = i < count ? items[i] : *extraItem;
    const bool hidden = item.state & kMenuHidden;
    // Cut at the right edge of the screen. On 80 columns a 10-wide item at 75 keeps 5; one at 85
    // would get -5, becomes 0 wide and cannot be selected.
    const int width = hidden ? 0 : std::max(0, std::min(places[i].width, cols - places[i].x));
    addItemField(bar, item, item.text, !(item.state & kMenuCommandOff) && width > 0, places[i].x, 0,
                 width, hidden ? 0 : 1);
  }
  MenuRecord* record = menuRecordOf(bar);
  record->items = items;
  record->count = static_cast<uint8_t>(count);
  if (extra) {
    record->extraItem = extra->misc;
    record->extraItems = extra->commands;
    record->extraCount = static_cast<uint8_t>(extra->commandCount);
  }
  finish(bar);
  return bar;
}

Panel* menuBarNewSimple(MenuItem* items, std::size_t count, int row) {
  return menuBarNew(items, count, row, nullptr);
}

Panel* menuBarCreate(MenuItem* items, std::size_t count, int row) {
  return shown(menuBarNew(items, count, row, nullptr));
}

Panel* menuBarCreateEx(MenuItem* items, std::size_t count, int row, const MenuExtra* extra) {
  return shown(menuBarNew(items, count, row, extra));
}

Panel* menuPopupNew(MenuItem* items, std::size_t count, int x, int y, bool flat,
                    const MenuExtra* extra) {
  const std::size_t extraCount = extra ? extra->commandCount : 0;
  // One more field for the separator: 4 items and 3 commands need 4 + 3 + 1 = 8.
  const std::size_t fields = count + (extraCount > 0 ? extraCount + 1 : 0);
  if (fields > kMaxFields) return nullptr;
  const int width = menuPopupWidth(items, count, extra ? extra->commands : nullptr, extraCount);
  const int rows = menuPopupRows(items, count, extraCount);
  MenuBox box{};
  // Nothing has been allocated yet, so a pop-up without room needs no cleanup.
  if (!menuPopupPlace(width, rows, x, y, conState().cols, conState().rows, &box)) {
    msgBoxf(1, "%s", kNoRoom.data());
    return nullptr;
  }
  Panel* popup = newMenuPanel(static_cast<int>(fields), box.x1, box.y1, box.x2, box.y2,
                              flat ? menuFlatPopupProc : menuPopupProc);
  if (!popup) return nullptr;
  // Row 0 is the frame's, as is column 0, which is why fields start at 1.
  int row = 1;
  auto add = [&](const MenuItem& item) {
    const bool hidden = item.state & kMenuHidden;
    const char* text = menuSeparatorText(item.text) ? kMenuSeparatorText : item.text;
    addItemField(popup, item, text, !hidden && choosable(item), 1, row, hidden ? 0 : width,
                 hidden ? 0 : 1);
    // A hidden item keeps its field but not its row: with the second of three items hidden, the
    // first is on row 1 and the third on row 2.
    if (!hidden) ++row;
  };
  for (std::size_t i = 0; i < count; ++i) add(items[i]);
  MenuRecord* record = menuRecordOf(popup);
  record->items = items;
  record->count = static_cast<uint8_t>(count);
  if (extraCount > 0) {
    // A default item serves as the separator and takes the additional field counted above.
    add(MenuItem{});
    for (std::size_t i = 0; i < extraCount; ++i) add(extra->commands[i]);
    record->extraItem = extra->misc;
    record->extraItems = extra->commands;
    record->extraCount = static_cast<uint8_t>(extraCount);
  }
  finish(popup);
  return popup;
}

Panel* menuPopupAt(MenuItem* items, std::size_t count, int x, int y, bool flat) {
  return menuPopupNew(items, count, x, y, flat, nullptr);
}
