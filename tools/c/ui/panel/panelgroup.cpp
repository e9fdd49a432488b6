/*
 * Runs several sub-panels as one dialog, with the key that ends one item choosing the next.
 * panelGroupRun creates everything, loops over panelGroupRunItem and turns its answer into an item
 * index, then destroys everything. A negative answer is what leaves the loop.
 */
#include "ui/panel/panelgroup.h"

#include "ui/con/coninput.h"
#include "ui/con/keycodes.h"
#include "ui/con/keyqueue.h"
#include "ui/data/browse/browsepanel.h"

// When an item's create fails, its own destroy is not called, so it must clean up after itself;
// the same holds for the group's create.
int panelGroupCreate(PanelGroup* group) {
  if (group->create && group->create(group) != 0) return -1;
  for (int32_t i = 0; i < group->count; ++i) {
    PanelGroupItem& item = group->items[i];
    item.group = group;
    if (item.create && item.create(&item) != 0) {
      // What was made before goes again, newest first.
      for (int32_t j = i - 1; j >= 0; --j)
        if (group->items[j].destroy) group->items[j].destroy(&group->items[j]);
      if (group->destroy) group->destroy(group);
      return -1;
    }
  }
  return 0;
}

void panelGroupDestroy(PanelGroup* group) {
  for (int32_t i = 0; i < group->count; ++i)
    if (group->items[i].destroy) group->items[i].destroy(&group->items[i]);
  if (group->destroy) group->destroy(group);
}

// The rectangle includes its edges: x1 2 and x2 4 cover three columns.
bool panelGroupItemHit(PanelGroupItem* item) {
  int x = 0, y = 0;
  conGetMousePos(&x, &y);
  if (item->browser && item->panel)
    return browseHitTest(reinterpret_cast<BrowsePanel*>(item->panel), x, y);
  return x >= item->x1 && x <= item->x2 && y >= item->y1 && y <= item->y2;
}

int panelGroupHit(PanelGroup* group) {
  for (int32_t i = 0; i < group->count; ++i)
    if (panelGroupItemHit(&group->items[i])) return i;
  return -1;
}

int panelGroupRunItem(PanelGroupItem* item) {
  if (item->group && item->group->notify) item->group->notify(item->group, kPanelGroupNotify);
  // An item without a run function counts as Esc and so ends the group.
  const int r = item->run ? item->run(item) : kKeyEsc;
  return r == kKeyEsc ? -kKeyEsc : r;
}

int panelGroupRun(PanelGroup* group, int first) {
  if (!group || group->count <= 0 || panelGroupCreate(group) != 0) return 0;
  int next = first, result = 0;
  group->current = &group->items[0];
  for (;;) {
    // An index outside the items, such as -1, keeps the current item.
    if (next >= 0 && next < group->count) group->current = &group->items[next];
    const int ran = static_cast<int>(group->current - group->items);
    const int r = panelGroupRunItem(group->current);
    if (r == kKeyTab) {
      next = group->current->tabTarget;
    } else if (r == kKeyEnter) {
      next = group->current->enterTarget;
    } else if (r == kKeyShiftTab) {
      next = group->current->shiftTabTarget;
    } else if (r == kMouseLeftDown) {
      const int hit = panelGroupHit(group);
      if (hit >= 0 && hit != ran) {
        // The press was consumed by the item that ran; putting it back lets the next item act on
        // it.
        keyUnget(kMouseLeftDown);
        next = hit;
      } else {
        next = ran;
      }
    } else if (group->repeatKey > 0 && r == group->repeatKey) {
      next = group->current->tabTarget;
    } else if (r < 0) {
      result = r;
      break;
    } else {
      next = -1;
    }
  }
  panelGroupDestroy(group);
  return result;
}
