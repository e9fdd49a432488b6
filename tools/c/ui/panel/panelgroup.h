// Panel groups: a dialog of separately made sub-panels sharing one frame,
// passing the focus by Tab (9), Shift-Tab (271), Enter (13) and the mouse.
//
// panelGroupRun (group, first) -> the result: the group's create function,
// then each item's in array order; when one fails nothing runs, what was
// made is destroyed in reverse order and the answer is 0.  Otherwise the
// items run from item first: 9, 13 and 271 move to the item's Tab, Enter
// or Shift-Tab target; a left press (513) goes to the item under the mouse,
// pushed back so that it gets the press, unless there is none or it is the
// item that ran; 27 ends with -27; the repeat key (when positive) moves as
// Tab; another negative answer ends the group with it; anything else runs
// the current item again.  Then every item's destroy function in array
// order and the group's.
// panelGroupHit (group) -> the first item under the mouse, else -1: its
// rectangle, or for a browser item its row area (browseHitTest).
// panelGroupRunItem (item): the group's notify function with 512, then the
// item's run function; 27 becomes -27.
#pragma once

#include <cstdint>

#include "ui/panel/panel.h"

struct PanelGroup;
struct PanelGroupItem;

struct PanelGroupItem {
  Panel* panel;
  int (*create)(PanelGroupItem* item);
  void (*destroy)(PanelGroupItem* item);
  int (*run)(PanelGroupItem* item);
  int16_t tabTarget;
  int16_t enterTarget;
  int16_t x1, y1, x2, y2;
  Panel* second;
  int16_t shiftTabTarget;
  uint8_t browser;
  PanelGroup* group;  // set by panelGroupCreate
};

struct PanelGroup {
  Panel* frame;
  int (*create)(PanelGroup* group);
  int (*destroy)(PanelGroup* group);
  PanelGroupItem* items;
  int32_t count;
  PanelGroupItem* current;
  void (*notify)(PanelGroup* group, int code);
  const char* title;
  int32_t repeatKey;
};

inline constexpr int kPanelGroupNotify = 512;

int panelGroupRun(PanelGroup* group, int first);
int panelGroupCreate(PanelGroup* group);
void panelGroupDestroy(PanelGroup* group);
int panelGroupHit(PanelGroup* group);
bool panelGroupItemHit(PanelGroupItem* item);
int panelGroupRunItem(PanelGroupItem* item);
