#include "ui/data/browse/browsemenu.h"

#include "ui/panel/panel.h"

namespace {

void setBit(MenuItem& item, uint16_t bit, bool on) {
  item.state = on ? uint16_t(item.state | bit) : uint16_t(item.state & ~bit);
}

}  // namespace

void browseMenuCheck(MenuItem* items, std::size_t count, bool on) {
  for (std::size_t i = 0; items && i < count; ++i) {
    MenuItem& item = items[i];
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
