/*
 * Builds the record browser's pop-up entries from a fixed table and later greys or hides entries
 * in a finished menu tree. browseMenuEntries puts the table rows that suit the panel behind the
 * shared entries and gives the mark state to those that need a record. browseMenuCheck finds
 * entries by that state, not by command number, so a new table row needs only its record flag to
 * be greyed with the others.
 */
#include "ui/data/browse/browsemenu.h"

#include "money/cp866lit.h"
#include "ui/menu/menumisc.h"
#include "ui/panel/panel.h"

namespace {

struct Entry {
  const char* text;
  int32_t command;
  const char* hint;
  bool header, marking, record;
};

#define T(s) cp866Stored<cp866Lit(s)>.data()
const char* const kSeparator = T(" ─────────────────────────────── ");
// Table order is menu order, and a null text stands for a separator. The second separator is
// flagged marking so that it drops out with the marking commands; otherwise two separators would
// stand side by side.
const Entry kEntries[] = {
    {T(" ~Б~ыстрый фильтр      Alt-Shift-F4 "), 765,
     T(" Отфильтровать записи по значению текущей колонки"), false, false, true},
    {T(" ~Ф~ильтр              Alt-Shift-F5 "), 766,
     T(" Просмотр и изменение условий фильтрации записей"), true, false, false},
    {T(" ~П~ечать списка       Alt-Shift-F7 "), 768, T(" Распечатать все или выделенные записи"),
     false, false, true},
    {T(" ~Э~кспорт в Excel    Alt-Shift-F11 "), 772,
     T(" Экспортировать все или выделенные записи в Excel"), false, false, true},
    {nullptr, 0, nullptr, false, false, false},
    {T(" Выделить ~з~апись          Alt-Ins "), 418,
     T(" Выделить текущую запись или наоборот снять с нее выделение"), false, true, true},
    {T(" Выделить вс~е~           Alt-Gray+ "), 334, T(" Выделить все записи в списке"), false,
     true, true},
    {T(" Сн~я~ть выделение        Alt-Gray- "), 330, T(" Снять выделение со всех записей в списке"),
     false, true, true},
    {T(" Об~р~аботка записей  Alt-Shift-F12 "), 773,
     T(" Обработать выделенные записи пользовательским макросом "), false, true, true},
    {nullptr, 0, nullptr, false, true, false},
    {T(" ~О~бновить список           Ctrl-R "), 18,
     T(" Прочитать все записи в списке из базы данных "), false, false, false},
};
#undef T

void setBit(MenuItem& item, uint16_t bit, bool on) {
  item.state = on ? uint16_t(item.state | bit) : uint16_t(item.state & ~bit);
}

}  // namespace

void browseMenuCheck(MenuItem* items, std::size_t count, bool on) {
  for (std::size_t i = 0; items && i < count; ++i) {
    MenuItem& item = items[i];
    // The mark state is tested first, so an item that carries both states is disabled and not
    // hidden.
    if (item.state & kMenuStateMark)
      setBit(item, kMenuStateMarkDisabled, on);
    else if (item.state & kMenuStateGroup)
      setBit(item, kMenuStateGroupHidden, on);
    if (item.subCount > 0) browseMenuCheck(item.subItems, item.subCount, on);
  }
}

void browseMenuCheckAll(Panel* panel, bool on) {
  if (!panel) return;
  browseMenuCheck(static_cast<MenuItem*>(panel->menuItems), panel->menuItemCount, on);
}

int browseMenuEntries(MenuItem entries[kBrowseMenuMax], bool header, bool marking) {
  menuMiscEntries(entries);
  int n = kMenuMiscCount;
  entries[n] = MenuItem{};
  entries[n].text = kSeparator;
  entries[n++].hotKey = kMenuNoHotKey;
  for (const Entry& e : kEntries) {
    // Without header and marking, six of the eleven rows drop out and five are added.
    if ((e.header && !header) || (e.marking && !marking)) continue;
    MenuItem& item = entries[n++];
    item = MenuItem{};
    item.text = e.text ? e.text : kSeparator;
    item.command = e.command;
    item.hint = e.hint;
    item.hotKey = kMenuNoHotKey;
    if (e.record) item.state = kMenuStateMark;
  }
  return n;
}
