/*
 * Edits a short list of sort entries in a scrolling panel, starting from the segments of the
 * file's current key. sortPanelRun keeps the whole working state in one Context on its stack and
 * hands its address to the list, where fillRow and panelKeys find it again. The two cells of a row
 * are text buffers in that Context, rewritten by fillRow for one row at a time. Key handling
 * changes the order first and then calls refresh, which brings the list's counters back into line
 * before drawing.
 */
#include "ui/data/browse/sortpanel.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "btrv/btrvmaint.h"
#include "btrv/dict/dict.h"
#include "core/fieldtype.h"
#include "money/cp866lit.h"
#include "ui/con/constate.h"
#include "ui/con/keycodes.h"
#include "ui/data/browse/filterpanel.h"
#include "ui/field/droplist.h"
#include "ui/panel/panelbits.h"
#include "ui/panel/panelnew.h"
#include "ui/run/panelfocus.h"
#include "ui/scroll/scrollcolumns.h"
#include "ui/scroll/scrolldraw.h"
#include "ui/scroll/scrollrun.h"

namespace {

constexpr int kKeyF8 = 322, kKeyF9 = 323, kKeyIns = 338, kKeyDel = 339;
constexpr int kKeyAltUp = 408, kKeyAltDown = 416;
constexpr int kHelpId = 341, kDirectionWidth = 14;
constexpr int kColumnCell = 0;

constexpr auto kTitle = cp866Lit("Параметры сортировки");
constexpr auto kStatus = cp866Lit(
    " ~(Alt)-F2~ Применить ~F3~ Список ~F5~ Сбросить ~Alt-Вверх/Вниз~ Передвинуть ~Esc~ Выход");
constexpr auto kHeadColumn = cp866Lit("Колонка");
constexpr auto kHeadOrder = cp866Lit("Сортировка");
constexpr auto kAscending = cp866Lit("по возрастанию");
constexpr auto kDescending = cp866Lit("по убыванию");
constexpr char kUndefined[] = "<Undefined>";

// The panel fields point straight at name and direction, so a Context must outlive its list and
// must not be copied elsewhere while the list exists.
struct Context {
  BrowsePanel* browser;
  std::vector<int> candidates;
  std::vector<SortEntry> order;
  // Filled by sfCandidates; it sets both the panel width and the cut of the column text in
  // fillRow.
  int nameWidth;
  char name[41];
  char direction[32];
};

Context* contextOf(ScrollPanel* list) { return static_cast<Context*>(list->list.rowData); }

// A negative column is caught before it can index the fields, and a null or empty title gives
// kUndefined, so a drop list item has visible text.
const char* titleOf(const BrowsePanel* b, int column) {
  const char* title = column >= 0 ? scrollColumnTitle(b->panel.fields[column]) : nullptr;
  return title && *title ? title : kUndefined;
}

int fillRow(ScrollPanel* list) {
  Context& c = *contextOf(list);
  const int row = list->list.current;
  // For a row outside the order the buffers keep their old text, which is why refresh blanks them
  // itself when the order is empty.
  if (row < 0 || row >= static_cast<int>(c.order.size())) return 0;
  const SortEntry& e = c.order[row];
  // An entry without a column shows blank here, not the kUndefined that titleOf would return.
  std::snprintf(c.name, sizeof c.name, "%.*s", c.nameWidth,
                e.column >= 0 ? titleOf(c.browser, e.column) : "");
  // The browser's reverse style flips the wording: != works as an exclusive or, so an entry with
  // descending false reads as descending while the style is set.
  const bool reverse = c.browser->panel.style & kStyleBrowseReverse;
  std::snprintf(c.direction, sizeof c.direction, "%s",
                e.descending != reverse ? kDescending.data() : kAscending.data());
  return 0;
}

// Must follow every change of the order or of the current row. The count comes first because the
// clamp of current needs it, and top and cursorRow are derived from current. Deleting the last of
// four entries gives rowCount 3, so current goes from 3 to 2.
void refresh(ScrollPanel* list) {
  Context& c = *contextOf(list);
  ScrollExt& s = list->list;
  s.rowCount = static_cast<int32_t>(c.order.size());
  if (c.order.empty()) c.name[0] = c.direction[0] = 0;
  // The inner max keeps the upper bound at 0 for an empty order; std::clamp needs a lower bound
  // that is not above the upper one.
  s.current = std::clamp(s.current, 0, std::max(s.rowCount - 1, 0));
  s.top = std::min(s.top, s.current);
  s.cursorRow = s.current - s.top;
  scrollDrawRows(list);
}

bool used(const Context& c, int column) {
  return std::any_of(c.order.begin(), c.order.end(),
                     [&](const SortEntry& e) { return e.column == column; });
}

// A candidate not yet in the order, picked from a list under the cell.
void pickColumn(Context& c, Panel* rowPanel, SortEntry& entry) {
  // Runs parallel to the items text: position n in the drop list is column free[n].
  std::vector<int> free;
  std::string items;
  for (int column : c.candidates) {
    // The entry's own column stays on offer, so the present choice can be picked again, while
    // columns of the other entries are left out to keep each column in the order once.
    if (used(c, column) && column != entry.column) continue;
    if (!free.empty()) items += '|';
    items += titleOf(c.browser, column);
    free.push_back(column);
  }
  if (free.empty()) return;
  const int chosen = panelFieldDropList(items.c_str(), rowPanel, nullptr, nullptr);
  // A result outside the list leaves the entry as it was.
  if (chosen < 0 || chosen >= static_cast<int>(free.size())) return;
  // Column and value pointer change together, since the pointer is what ties an entry to the
  // record.
  entry.column = free[chosen];
  entry.value = c.browser->panel.fields[entry.column].value;
}

// Returns 0 for a key dealt with here, the key itself to pass it on, and a negated key to end the
// run.
int panelKeys(Panel* rowPanel, int key) {
  ScrollPanel* list = scrollOfRow(rowPanel);
  Context& c = *contextOf(list);
  const int row = list->list.current;
  const bool hasRow = row >= 0 && row < static_cast<int>(c.order.size());
  const PanelField* field = rowPanel->currentField;
  // The cell is told by its position in the field array, which follows the order in which
  // sortPanelRun adds the fields.
  const bool onColumn = field && rowPanel->fields && field - rowPanel->fields == kColumnCell;
  switch (key) {
    case kKeyEsc:
      return -kKeyEsc;
    case kRowLeave:
      // An entry added by Ins but left without a column is dropped here, and the key still goes on
      // to the list.
      if (hasRow && c.order[row].column < 0) {
        c.order.erase(c.order.begin() + row);
        refresh(list);
      }
      return key;
    case kKeySpace:
    case kKeyF3:
      if (!hasRow) return 0;
      if (onColumn) {
        pickColumn(c, rowPanel, c.order[row]);
      } else {
        c.order[row].descending = !c.order[row].descending;
      }
      refresh(list);
      return 0;
    case kKeyF8:
    case kKeyDel:
      if (hasRow) c.order.erase(c.order.begin() + row);
      refresh(list);
      return 0;
    case kKeyF9:
    case kKeyIns:
      if (static_cast<int>(c.order.size()) >= kSortMaxEntries) return 0;
      // The new entry goes below the current one, or to the front when there is no row: on row 1
      // of three it lands at index 2, and the cursor follows it there.
      c.order.insert(c.order.begin() + (hasRow ? row + 1 : 0), SortEntry{-1, nullptr, false});
      list->list.current = hasRow ? row + 1 : 0;
      refresh(list);
      return 0;
    case kKeyAltUp:
    case kKeyAltDown: {
      // The target is checked against both ends before the swap, and the cursor then moves along
      // with the entry.
      const int to = row + (key == kKeyAltUp ? -1 : 1);
      if (!hasRow || to < 0 || to >= static_cast<int>(c.order.size())) return 0;
      std::swap(c.order[row], c.order[to]);
      list->list.current = to;
      refresh(list);
      return 0;
    }
    default:
      return key;
  }
}

}  // namespace

// Matches by address: a column qualifies when its value pointer equals the record start plus the
// offset of a dictionary field. A value kept outside the record therefore drops out, and without a
// dictionary structure the list is empty.
std::vector<int> sortCandidates(const BrowsePanel* browser) {
  std::vector<int> out;
  DictStruct* desc = dictFileStruct(browser->browse.file);
  if (!desc) return out;
  const auto* record = static_cast<const uint8_t*>(browser->browse.file->data);
  for (int column : sfCandidates(browser, nullptr)) {
    const void* value = browser->panel.fields[column].value;
    for (int i = 0; i < desc->fieldCount; ++i) {
      if (value == record + desc->fields[i].offset) {
        out.push_back(column);
        // One match is enough, so fields sharing an offset cannot add a column twice.
        break;
      }
    }
  }
  dictReleaseStruct(&desc);
  return out;
}

std::vector<SortEntry> sortKeyOrder(const BrowsePanel* browser) {
  std::vector<SortEntry> order;
  BtrvKeyPath* path = nullptr;
  if (btrvGetKeySegments(browser->browse.file, &path) <= 0 || !path) return order;
  const std::vector<int> candidates = sortCandidates(browser);
  // The limit counts matched entries, not segments, so segments that no candidate shows use up no
  // place.
  for (int i = 0; i < path->count && static_cast<int>(order.size()) < kSortMaxEntries; ++i) {
    const BtrvKeySegment& s = path->items[i];
    for (int column : candidates) {
      if (browser->panel.fields[column].value == s.value) {
        order.push_back({column, s.value, s.descending != 0});
        break;
      }
    }
  }
  btrvFreeKeySegments(path);
  return order;
}

int sortPanelRun(BrowsePanel* browser) {
  Context c{};
  c.browser = browser;
  c.candidates = sortCandidates(browser);
  if (c.candidates.empty()) return -1;
  // Called again for the width alone; the unfiltered candidates it returns are not wanted.
  sfCandidates(browser, &c.nameWidth);
  c.order = sortKeyOrder(browser);
  const ConsoleState& s = conState();
  // Falls back to 80 by 25 when the console reports no size. With 25 lines the height of 10 gives
  // y1 = 7 and a last line of 16.
  const int cols = s.cols > 0 ? s.cols : 80, lines = s.rows > 0 ? s.rows : 25;
  const int width = c.nameWidth + kDirectionWidth + 5;
  const int height = kSortMaxEntries + 5;
  const int x1 = std::max(0, (cols - width) / 2), y1 = std::max(0, (lines - height) / 2);
  ScrollPanel* list =
      scrollNew(kFrameDouble << 8, 2, 0, x1, y1, x1 + width - 1, y1 + height - 1, panelKeys,
                kHelpId, 0, 0, kStatus.data(), kTitle.data(), kSortMaxEntries, 1, 4, width - 2, 1,
                fillRow, &c, static_cast<int>(c.order.size()));
  if (!list) return -1;
  Panel& p = list->panel;
  p.style |= kStyleListAutoColumns | kStyleListHeader;
  PanelField* column = panelAddField(&p, kFieldItem, 0, FT_STRING, c.name, c.nameWidth + 1, 0, 0,
                                     c.nameWidth, 1, kNoField, kNoField, kNoField, kNoField, 0);
  PanelField* direction =
      panelAddField(&p, kFieldItem, 0, FT_STRING, c.direction, sizeof c.direction, 0, 0,
                    kDirectionWidth, 1, kNoField, kNoField, kNoField, kNoField, 0);
  int result = -1;
  if (column && direction) {
    column->hint = kHeadColumn.data();
    direction->hint = kHeadOrder.data();
    const int ended = scrollRun(list);
    // A handler's negated key turns positive again, so -27 becomes 27, while an end code of 1 is
    // reported as -1.
    result = ended == 1 ? -1 : -ended;
  }
  scrollFree(list);
  return result;
}

bool sortColumnAllowed(const BrowsePanel* browser, int column) {
  for (const SortEntry& e : sortKeyOrder(browser))
    if (e.column == column) return true;
  const std::vector<int> candidates = sortCandidates(browser);
  return std::find(candidates.begin(), candidates.end(), column) != candidates.end();
}

int sortByColumn(BrowsePanel* browser, int column, int direction) {
  std::vector<SortEntry> order = sortKeyOrder(browser);
  auto at = std::find_if(order.begin(), order.end(),
                         [&](const SortEntry& e) { return e.column == column; });
  // The column number is checked before it indexes the fields; outside the range the value stays
  // null.
  SortEntry entry{column,
                  column >= 0 && column < browser->panel.fieldCount
                      ? browser->panel.fields[column].value
                      : nullptr,
                  false};
  if (at != order.end()) {
    // A column already in the order keeps its direction as the base for the toggle. A new one
    // starts as ascending, so direction 0 makes it descending.
    entry = *at;
    order.erase(at);
  }
  entry.descending = direction == 0 ? !entry.descending : direction < 0;
  order.insert(order.begin(), entry);
  // With five entries and a new column in front there are six, and the last one falls off.
  if (static_cast<int>(order.size()) > kSortMaxEntries) order.resize(kSortMaxEntries);
  // No file here is served by the SQL layer: the order has nothing to apply to.
  return -1;
}
