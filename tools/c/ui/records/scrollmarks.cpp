/*
 * Lets the user mark rows by key or mouse and shows the marks as row colours and a count caption.
 * Installing the first list swaps the scroll panel's three marking hooks for the ones here; they
 * serve prepared lists and hand other panels on to the saved hooks. Marks name the record pointer
 * held in a row's slot, not the row number, so a mark follows its record if the table is
 * reordered. Keys and clicks toggle through toggleAsked, which consults the row procedure, while
 * marking or unmarking all does not.
 */
#include "ui/records/scrollmarks.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "ui/con/coninput.h"
#include "ui/con/keycodes.h"
#include "ui/engine/captions.h"
#include "ui/scroll/scrolldraw.h"
#include "ui/scroll/scrollsettings.h"

namespace {

constexpr int kKeyAltIns = 418;
constexpr int kKeyUnmarkAll = 330;
constexpr int kKeyMarkAll = 334;

// The prepared record lists, innermost last, and the hooks that were in
// place before the first of them.
std::vector<ScrollArray*> prepared;
ScrollMarkHooks before{};

// The cast pointer is only compared, not read, until it is found: a plain scroll panel has no
// ScrollArrayArea behind it.
ScrollArray* preparedList(ScrollPanel* scroll) {
  auto* list = reinterpret_cast<ScrollArray*>(scroll);
  return std::find(prepared.begin(), prepared.end(), list) != prepared.end() ? list : nullptr;
}

bool marking(ScrollArray* list) {
  return (list->scroll.panel.style & kStyleMarking) && list->array.marks &&
         list->scroll.list.rowCount > 0;
}

void redrawIfShown(ScrollArray* list, int row) {
  const ScrollExt& s = list->scroll.list;
  if (row >= s.top && row < s.top + s.rows) scrollDrawRowAt(&list->scroll, row, row - s.top);
}

// One row's mark toggled when its row procedure allows it.
void toggleAsked(ScrollArray* list, int row) {
  ScrollExt& s = list->scroll.list;
  const int saved = s.current;
  // The row procedure receives no row number, so current stands on the asked row during its calls
  // and is put back at the end.
  s.current = row;
  Panel* rowPanel = &s.rowPanel;
  // Without a row procedure the toggle is allowed; an answer other than kRowMarkAsk leaves the
  // mark alone.
  if (!s.rowProc || s.rowProc(rowPanel, kRowMarkAsk) == kRowMarkAsk) {
    markToggle(&scrollArrayRows(list)[row], list->array.marks);
    if (s.rowProc) s.rowProc(rowPanel, kRowMarkDone);
    redrawIfShown(list, row);
    scrollShowMarkCount(list);
  }
  s.current = saved;
}

void coloursHook(ScrollPanel* scroll) {
  if (preparedList(scroll)) {
    scrollMarkColours(scroll);
  } else if (before.colours) {
    before.colours(scroll);
  }
}

int keyHook(Panel* rowPanel, int key) {
  if (preparedList(scrollOfRow(rowPanel))) return scrollMarkKey(rowPanel, key);
  return before.key ? before.key(rowPanel, key) : key;
}

void clickHook(ScrollPanel* scroll, int previousRow) {
  if (preparedList(scroll)) {
    scrollMarkClick(scroll, previousRow);
  } else if (before.click) {
    before.click(scroll, previousRow);
  }
}

}  // namespace

// A list that already has a set keeps it together with its marks.
int scrollMarksCreate(ScrollArray* list) {
  if (list->array.marks) return 0;
  list->array.marks = markSetNew(0, sizeof(char*));
  return list->array.marks ? 0 : 1;
}

bool scrollIsMarked(ScrollArray* list, int row) {
  if (row < 0 || row >= list->scroll.list.rowCount) return false;
  return markHas(&scrollArrayRows(list)[row], list->array.marks);
}

MarkEntry* scrollMarkFirst(ScrollArray* list) { return markFirst(list->array.marks); }
MarkEntry* scrollMarkNext(ScrollArray* list, MarkEntry* entry) {
  return markNext(list->array.marks, entry);
}

char* scrollMarkRecord(const MarkEntry* entry) {
  char* record = nullptr;
  // The key is the pointer's own bytes, so they are copied back into a pointer.
  if (entry) std::memcpy(&record, entry->key, sizeof record);
  return record;
}

int32_t scrollMarkCount(ScrollArray* list) { return markCount(list->array.marks); }

int scrollMarkKey(Panel* rowPanel, int key) {
  auto* list = reinterpret_cast<ScrollArray*>(scrollOfRow(rowPanel));
  if (!marking(list)) return key;
  const bool shift = conGetModFlags() & kConModShift;
  if (((key == kKeyUp || key == kKeyDown) && shift) || key == kKeyAltIns) {
    // The toggle happens before the key is passed on, so it affects the row being left, not the
    // one the cursor moves to.
    toggleAsked(list, list->scroll.list.current);
    return key == kKeyAltIns ? kKeyDown : key;
  }
  if (key == kKeyUnmarkAll) {
    scrollUnmarkAll(list);
    return 0;
  }
  if (key == kKeyMarkAll) {
    scrollMarkAll(list);
    return 0;
  }
  return key;
}

void scrollMarkClick(ScrollPanel* scroll, int previousRow) {
  auto* list = reinterpret_cast<ScrollArray*>(scroll);
  if (!marking(list)) return;
  const int clicked = scroll->list.current;
  const int mods = conGetModFlags();
  if (mods & kConModCtrl) toggleAsked(list, clicked);
  if (mods & kConModShift) {
    // Both ends are clamped to the table, as previousRow may lie outside it. Shift-clicking row 6
    // from row 3 toggles 3, 4, 5 and 6; with Ctrl held too, row 6 is asked about twice.
    const int last = std::min(std::max(previousRow, clicked), scroll->list.rowCount - 1);
    for (int row = std::max(std::min(previousRow, clicked), 0); row <= last; ++row)
      toggleAsked(list, row);
  }
}

// The colour is chosen for the row at current. Writing 0 for an unmarked row is needed because the
// columns are shared and would otherwise keep the colour of a marked row drawn before.
void scrollMarkColours(ScrollPanel* scroll) {
  auto* list = reinterpret_cast<ScrollArray*>(scroll);
  if (!list->array.marks) return;
  // The shown copies take the colour from the columns when the row is filled.
  const uint32_t color = scrollIsMarked(list, scroll->list.current) ? kMarkedColor : 0;
  for (int i = 0; i < scroll->panel.fieldCount; ++i) scroll->panel.fields[i].color = color;
}

void scrollMarkAll(ScrollArray* list) {
  char** rows = scrollArrayRows(list);
  // Rows already marked are skipped and keep their place in the order. Each addition searches the
  // set, so marking 1000 rows from empty takes 499500 comparisons.
  for (int32_t i = 0; i < list->scroll.list.rowCount; ++i) markAdd(&rows[i], list->array.marks);
  scrollDrawRows(&list->scroll);
  scrollShowMarkCount(list);
}

void scrollUnmarkAll(ScrollArray* list) {
  markClear(list->array.marks);
  scrollDrawRows(&list->scroll);
  scrollShowMarkCount(list);
}

void scrollShowMarkCount(ScrollArray* list) {
  Panel* panel = &list->scroll.panel;
  if (!panel->ext || !captionFind(&panel->ext->captions, kMarkCaption)) return;
  const int32_t count = markCount(list->array.marks);
  if (count == 0) {
    panelHideCaption(panel, kMarkCaption);
    return;
  }
  const std::string text = std::to_string(count);
  // At 1000 marks the caption is widened to 4; it is not narrowed here when the count falls.
  if (text.size() > 3) panelSetCaptionWidth(panel, kMarkCaption, static_cast<int32_t>(text.size()));
  panelSetCaptionText(panel, kMarkCaption, text.c_str());
  panelShowCaption(panel, kMarkCaption);
}

void scrollMarksInstall(ScrollArray* list) {
  // The hooks are saved only for the first list. Saving them again would store these very hooks in
  // before, and a panel that is not prepared would then call them without end.
  if (prepared.empty()) {
    before = scrollMarkHooks();
    scrollSetMarkHooks({coloursHook, keyHook, clickHook});
  }
  prepared.push_back(list);
}

// Removes one entry, so a list installed twice needs two releases. The saved hooks return when the
// last entry goes.
void scrollMarksRelease(ScrollArray* list) {
  const auto at = std::find(prepared.begin(), prepared.end(), list);
  if (at == prepared.end()) return;
  prepared.erase(at);
  if (prepared.empty()) scrollSetMarkHooks(before);
}
