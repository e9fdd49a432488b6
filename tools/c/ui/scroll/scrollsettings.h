// The process-wide settings of scroll panels, 0 at start.
//
// Two-line titles: a column title longer than its column takes a second
// header line.  Re-enter row: after a row was left, a row procedure that
// does not answer 532 gets the row entered again.  The handlers of keys
// 768 and 772 get the scroll panel and the common hook argument.
//
// The settings hook (panel, buffer, in/out size, kind) -> 1 done, 0 not:
// kinds 0/1 load/save the column widths, 100/101 the system filter,
// 200/201 the sort order; the block is opaque and read or written whole.
// A load gets the buffer's size in *size and answers the size read.
// scrollSetSettingsHook answers the hook it was given.  The panel's style
// names its settings file's extension (kStyleSettings*).
//
// Marking: the owner that marks rows installs its hooks (null: none).
// colours (list) runs before a row is filled; key (row panel, key) gets
// every key in marking style and answers the key to go on with; click
// (list, previous row) runs after a click moved the cursor.
#pragma once

#include <cstdint>

#include "ui/scroll/scrollpanel.h"

typedef void (*ScrollHookFn)(ScrollPanel* list, intptr_t argument);
typedef int (*ScrollSettingsHook)(Panel* panel, void* buffer, int32_t* size, int kind);

inline constexpr uint32_t kStyleSettingsScroll = 0x2000000;   // ".scrol"
inline constexpr uint32_t kStyleSettingsList = 0x4000000;     // ".lscrol"
inline constexpr uint32_t kStyleSettingsBrowser = 0x8000000;  // ".bscrol"

void scrollSetTwoLineTitles(bool on);
bool scrollTwoLineTitles();
void scrollSetReenterRow(bool on);
bool scrollReenterRow();
void scrollSetHook768(ScrollHookFn handler);
void scrollSetHook772(ScrollHookFn handler);
void scrollSetHookArg(intptr_t argument);
// Calls the handler of 768 or 772 when one is set (that of 772 between
// uiWalkHook 1 and 0); false for other keys.
bool scrollCallKeyHook(ScrollPanel* list, int key);
ScrollSettingsHook scrollSetSettingsHook(ScrollSettingsHook hook);
ScrollSettingsHook scrollSettingsHook();

struct ScrollMarkHooks {
  void (*colours)(ScrollPanel* list);
  int (*key)(Panel* rowPanel, int key);
  void (*click)(ScrollPanel* list, int previousRow);
};
void scrollSetMarkHooks(const ScrollMarkHooks& hooks);
const ScrollMarkHooks& scrollMarkHooks();
