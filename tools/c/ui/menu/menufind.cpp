/*
 * Looks up items in a menu tree by command or text, and changes the state bits or the words of the
 * item found. One recursive search serves the lookup functions, and each caller gets the item
 * together with the top item of its branch. A state change goes on from there to the top item when
 * its sub-items become all hidden or visible again, and to the matching field when the item stands
 * in a displayed bar. State is kept in the item and mirrored in the field, so both must change
 * together.
 */
#include "ui/menu/menufind.h"

#include <cstring>
#include <string>

#include "ui/con/concells.h"
#include "ui/engine/panelopen.h"
#include "ui/panel/panel.h"

namespace {

// Marks are dropped before the blanks are trimmed, so " ~F~ile " and "File" both give "File". A
// null text counts as empty.
std::string bare(const char* text) {
  std::string out;
  for (const char* c = text ? text : ""; *c; ++c)
    if (*c != '~') out += *c;
  const std::size_t first = out.find_first_not_of(' ');
  // A text of only marks and blanks ends here; substr with npos as its start would throw.
  if (first == std::string::npos) return "";
  return out.substr(first, out.find_last_not_of(' ') - first + 1);
}

// subCount is tested first because subItems and action share a union, and action holds a value
// only when subCount is 0.
bool plain(const MenuItem& item) { return item.subCount == 0 && !item.action; }

// top is null at the outermost level and then stays the same all the way down, so parent gets the
// top item of the branch even for an item several levels deep, not the item directly above. parent
// is written only on a match, so a caller that reads it after a failed search must set it
// beforehand.
MenuItem* find(MenuItem* items, std::size_t count, int command, const char* text, bool topByText,
               MenuItem* top, MenuItem** parent) {
  for (std::size_t i = 0; i < count; ++i) {
    MenuItem& item = items[i];
    // Command 0 switches this test off and leaves a search by text alone. With topByText a top
    // item is exempt, because its command is its bar column: an item at column 12 must not answer
    // to command 12.
    const bool byCommand =
        command != 0 && plain(item) && item.command == command && !(topByText && !top);
    if (byCommand || (text && uiTextEqualNoTilde(item.text, text) == 0)) {
      *parent = top;
      return &item;
    }
    if (item.subCount > 0)
      if (MenuItem* found = find(item.subItems, item.subCount, command, text, topByText,
                                 top ? top : &item, parent))
        return found;
  }
  return nullptr;
}

// The field of a top item when menuPanel is a bar made of these items.
PanelField* shownField(MenuItem* items, MenuItem* item, Panel* menuPanel) {
  if (!menuPanel || !menuPanel->userData) return nullptr;
  const auto* record = reinterpret_cast<const MenuRecord*>(menuPanel->userData);
  const std::ptrdiff_t index = item - items;
  // The fields stand in the order of the items, so one index serves both, but only when the record
  // was made from this very array.
  if (record->items != items || index < 0 || index >= record->count ||
      index >= menuPanel->fieldCount)
    return nullptr;
  return &menuPanel->fields[index];
}

// Runs from left to right, since each field builds on the corrected place of the one before. With
// from at column 6 and width 0, the next field moves to 6, and if that is 8 wide the one after it
// goes to 14.
void respace(Panel* panel, PanelField* from) {
  for (PanelField* f = from + 1; f < panel->fields + panel->fieldCount; ++f)
    f->x = static_cast<int16_t>(f[-1].x + f[-1].width);
}

void changeField(Panel* panel, PanelField* field, const MenuItem& item, uint16_t bit, bool set) {
  if (bit != kMenuDisabled && bit != kMenuHidden) return;
  // A non-null savedScreen is taken to mean that the panel is on screen. It is closed before a
  // field changes and shown again only when the fields have their new places.
  const bool shown = panel->savedScreen != nullptr;
  if (shown) panelCloseMenu(panel);
  if (set) {
    field->kind = kMenuFieldKindOff;
  } else if (!(item.state & (kMenuDisabled | kMenuHidden))) {
    // The caller has already cleared the bit in the item's state, so the test above sees what
    // remains: an item both hidden and disabled stays unselectable when only the hiding ends.
    field->kind = kMenuFieldKind;
  }
  if (bit == kMenuHidden) {
    field->width = static_cast<int16_t>(set ? 0 : menuTextWidth(item.text));
    field->height = set ? 0 : 1;
    respace(panel, field);
  }
  if (shown) panelShowMenu(panel);
}

}  // namespace

// Works as an order like strcmp, so 0 means equal. Case and blanks inside the text count as
// differences.
int uiTextEqualNoTilde(const char* a, const char* b) {
  const int order = bare(a).compare(bare(b));
  return order < 0 ? -1 : order > 0 ? 1 : 0;
}

MenuItem* menuFindItem(MenuItem* items, std::size_t count, int command, const char* text,
                       MenuItem** parent) {
  return find(items, count, command, text, false, nullptr, parent);
}

MenuItem* menuFindTop(MenuItem** parent, MenuItem* items, std::size_t count, int command,
                      const char* text) {
  return find(items, count, command, text, true, nullptr, parent);
}

MenuItem* menuFindInPanel(Panel* panel, int command, const char* text, MenuItem** parent) {
  if (panel->style & kStyleMenu) {
    const auto* record = reinterpret_cast<const MenuRecord*>(panel->userData);
    return record ? menuFindItem(record->items, record->count, command, text, parent) : nullptr;
  }
  // Between menuLineOpen and menuLineClose these are the items of the working copy, so a pointer
  // found then must not be kept past the close.
  return menuFindItem(static_cast<MenuItem*>(panel->menuItems), panel->menuItemCount, command, text,
                      parent);
}

namespace {

// The 64-bit result keeps a former word of FFFFFFFFh apart from the -1 for an item not found.
int64_t replaceWord(Panel* panel, int command, const char* text, uint32_t word,
                    uint32_t MenuItem::*which) {
  MenuItem* parent = nullptr;
  MenuItem* item = menuFindInPanel(panel, command, text, &parent);
  if (!item) return -1;
  const uint32_t before = item->*which;
  item->*which = word;
  return before;
}

}  // namespace

int64_t menuSetItemWordA(Panel* panel, int command, const char* text, uint32_t word) {
  return replaceWord(panel, command, text, word, &MenuItem::wordA);
}

int64_t menuSetItemWordB(Panel* panel, int command, const char* text, uint32_t word) {
  return replaceWord(panel, command, text, word, &MenuItem::wordB);
}

bool menuHasVisible(std::size_t count, const MenuItem* items) {
  for (std::size_t i = 0; i < count; ++i)
    if (!(items[i].state & kMenuHidden)) return true;
  return false;
}

// Two disabled items with the command give 2, but a single enabled one gives -1 at once, which is
// also passed up through the levels. Items below a switched-off item are not counted, so 0 can
// also mean that the command stands only there.
int menuCommandDisabled(const MenuItem* items, std::size_t count, int command) {
  int disabled = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const MenuItem& item = items[i];
    const bool off = (item.state & kMenuCommandOff) != 0;
    if (plain(item) && item.command == command) {
      if (!off) return -1;
      ++disabled;
    } else if (item.subCount > 0 && !off) {
      const int below = menuCommandDisabled(item.subItems, item.subCount, command);
      if (below < 0) return -1;
      disabled += below;
    }
  }
  return disabled;
}

int menuSetItemState(MenuItem* items, std::size_t count, int command, const char* text,
                     uint16_t bit, bool set, Panel* menuPanel) {
  MenuItem* parent = nullptr;
  MenuItem* item = menuFindTop(&parent, items, count, command, text);
  if (!item) return -1;
  PanelField* field = shownField(items, item, menuPanel);
  if (set && !(item->state & bit)) {
    item->state |= bit;
    if (field) changeField(menuPanel, field, *item, bit, true);
    // Runs after the item's own bit is set, so the last visible sub-item no longer counts as
    // visible. The nested call passes command 0 to search by text, because a top item's command is
    // its column.
    if (parent && (bit == kMenuHidden || bit == kMenuStateGroup) &&
        !menuHasVisible(parent->subCount, parent->subItems))
      menuSetItemState(items, count, 0, parent->text, bit, true, menuPanel);
  } else if (!set && (item->state & bit)) {
    // The top item must be shown before this item's bit is cleared: once the item counts as
    // visible the test for no visible sub-item would fail, and the top item would stay hidden.
    if (bit == kMenuHidden && parent && (parent->state & kMenuHidden) &&
        !menuHasVisible(parent->subCount, parent->subItems))
      menuSetItemState(items, count, 0, parent->text, kMenuHidden, false, menuPanel);
    item->state &= static_cast<uint16_t>(~bit);
    if (bit == kMenuStateMark) item->state &= static_cast<uint16_t>(~kMenuStateMarkDisabled);
    if (bit == kMenuStateGroup) item->state &= static_cast<uint16_t>(~kMenuStateGroupHidden);
    if (field) changeField(menuPanel, field, *item, bit, false);
  }
  return item->command;
}

int menuTextWidth(const char* text) { return strLenNoTilde(text); }
