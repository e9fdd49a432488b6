#include "ui/data/browse/browsesearch.h"

#include <algorithm>
#include <cstring>

#include "console/msgbox.h"
#include "core/fieldtype.h"
#include "ui/con/keycodes.h"
#include "ui/con/keyqueue.h"
#include "ui/data/browse/browseedit.h"
#include "ui/data/browse/browsemark.h"
#include "ui/data/browse/browserows.h"
#include "ui/data/browse/sortfilter.h"
#include "ui/dialog/inputbox.h"
#include "ui/dialog/msgboxes.h"
#include "ui/engine/statline.h"
#include "ui/field/valtypesize.h"
#include "ui/scroll/scrolldraw.h"

namespace {

constexpr int kKeyF4 = 318;
constexpr int kOpGetEqual = 5, kOpNext = 6, kOpFirst = 12;
constexpr int kValueMax = 75;
constexpr int kEscEvery = 500;
constexpr int kNotFound = -1;
enum { kTextSearching = 8, kTextScanning = 12, kTextMassBanned = 15 };

// The last search: its value and the column it belongs to.
struct SearchState {
  char value[kValueMax];
  const void* target;
  int type;
};
SearchState last{};

bool endStatus(int status) { return status == 9 || status == -10; }

// The commit of the current row before a search; 1 to go on, else the
// answer in *answer.
bool commitFirst(BrowsePanel* b, int* answer) {
  *answer = kKeyF4;
  if (b->browse.flags & kBrowseReadOnly) {
    *answer = 0;
    return true;
  }
  if (!browseOnNewRow(b)) {
    *answer = browseUpdate(b, kKeyF4);
    return *answer >= 1;
  }
  const bool changed = browseRecordChanged(b);
  const int inserted = browseInsert(b, kKeyF4);
  if (inserted == 0) {
    *answer = 0;
    return false;
  }
  if (!changed) {
    const int removed = browseRemoveRow(b, kKeyF4);
    if (removed != kKeyF4) {
      *answer = removed;
      return false;
    }
  }
  return true;
}

// The size of a value asked for the column, 0 when it takes none.
int32_t askedSize(const PanelField& f) {
  return std::max(std::min(valueTypeSize(f.valueType & 0x7F, f.length), kValueMax), 0);
}

// The length the value is asked with: a text longer than the value the
// browser keeps is asked only as long as that.
int32_t askedLength(const PanelField& f) {
  return valueTypeSize(f.valueType & 0x7F, f.length) > kValueMax ? kValueMax : f.length;
}

// The column's own value as a preset (a stored text less its terminator).
void presetFromColumn(char* value, const PanelField& f, int32_t size) {
  const bool text = (f.valueType & 0x7F) == FT_STRING;
  std::memcpy(value, f.value, static_cast<std::size_t>(text ? size - 1 : size));
}

// The header, with the quick filter's column set apart.
void drawHeader(BrowsePanel* b) {
  const FilterCond* quick = sfFindCondition(b, sfQuickKey(b));
  b->list.markedColumn = quick ? static_cast<uint8_t>(quick->column + 1) : 0;
  scrollDrawHeader(browseList(b));
}

// A condition taken out of the list goes back under its key.
void putBack(BrowsePanel* b, int32_t key, FilterCond* condition) {
  if (condition && !sfAddNode(b, key, sfSearchTest, condition)) sfFreeCondition(condition);
}

bool escPressed() {
  const int key = keyPoll();
  if (key == kKeyEsc) return true;
  if (key != 0) keyUnget(key);
  return false;
}

bool computed(const BrowsePanel* b, const void* value) {
  const auto* at = static_cast<const char*>(value);
  const auto* data = static_cast<const char*>(b->browse.file->data);
  return at < data || at >= data + b->browse.file->bufLen;
}

// A column computed by onFillRow gets its value for the record read.
void renderForTest(BrowsePanel* b) {
  if (!b->browse.records.onFillRow) return;
  b->browse.flags |= kBrowseTesting;
  b->browse.records.onFillRow(b);
  b->browse.flags &= ~kBrowseTesting;
}

}  // namespace

int browseFindInScan(BrowsePanel* browser, const FilterCond* search) {
  BtrvFile* file = browser->browse.file;
  const int32_t start = browser->browse.positions[browser->list.current];
  StatLineRow* status = statLinePush(browseMsgText(kTextScanning));
  bool wrapped = false, found = false;
  for (long n = 1;; ++n) {
    int st = browseFetchOp(browser, kOpNext);
    if (endStatus(st) && !wrapped) {
      wrapped = true;
      st = browseFetchOp(browser, kOpFirst);
    }
    if (st != 0 || btrvGetPos(file) != 0 || file->savedPos == start) break;
    if (search->computed) renderForTest(browser);
    if (fltTestValue(search) == 0) {
      found = true;
      break;
    }
    if (n % kEscEvery == 0 && escPressed()) break;
  }
  statLinePop(status);
  if (found) return 0;
  const int back = btrvGotoPosChecked(file, start);
  return back != 0 ? back : kNotFound;
}

int browseSearch(BrowsePanel* browser, int column, bool byScan, const char* prompt,
                 const char* notFoundText) {
  if (browser->list.rowCount == 0) return 0;
  int answer = 0;
  if (!commitFirst(browser, &answer)) return answer;
  if (browser->list.rowCount == 0) return kBrowseListEmpty;
  Panel& p = browser->panel;
  if (column < 0 || column >= p.fieldCount) return answer;
  PanelField& f = p.fields[column];
  const int type = f.valueType & 0x7F;
  const int32_t size = askedSize(f);
  if (size <= 0) return answer;
  if (f.value != last.target || type != last.type) {
    std::memset(last.value, 0, sizeof last.value);
    presetFromColumn(last.value, f, size);
    last.target = f.value;
    last.type = type;
  }
  if (inputBox(prompt, static_cast<uint8_t>(type), last.value, askedLength(f), kValueMax) !=
      kKeyEnter)
    return answer;
  BtrvFile* file = browser->browse.file;
  int result = 0;
  if (!byScan) {
    std::memset(file->key, 0, file->keyLen);
    std::memcpy(file->key, last.value, static_cast<std::size_t>(size));
    StatLineRow* status = statLinePush(browseMsgText(kTextSearching));
    result = browseFetchOp(browser, kOpGetEqual);
    statLinePop(status);
  } else {
    FilterCond search{&p, column, f.value, last.value, f.length, type, 0};
    search.computed = computed(browser, f.value);
    result = browseFindInScan(browser, &search);
    if (result == kNotFound) {
      const int reread = browseRereadCurrent(browser);
      if (reread != 0) result = reread;
    }
  }
  if (result == 0) {
    if (btrvGetPos(file) == 0) result = browseSetCurrentPos(browser, file->savedPos);
  }
  if (result > 0) browseRequestRefresh(browser, 5);
  if (result != 0) msgBox(notFoundText);
  return answer;
}

int browseQuickFilter(BrowsePanel* browser, int column, const char* prompt, const char* emptyText) {
  if (browser->list.rowCount == 0 || !sfState(browser)) return 0;
  int answer = 0;
  if (!commitFirst(browser, &answer)) return answer;
  if (browser->list.rowCount == 0) return kBrowseListEmpty;
  Panel& p = browser->panel;
  if (column < 0 || column >= p.fieldCount) return answer;
  const PanelField& f = p.fields[column];
  const int32_t size = askedSize(f);
  if (size <= 0) return answer;
  const int32_t key = sfQuickKey(browser);
  // The value buffer holds a whole condition value (texts kSfTextLength).
  char value[kSfTextLength + 1] = {};
  const FilterCond* active = sfFindCondition(browser, key);
  if (active && active->column == column) {
    if (active->type != f.valueType || active->length != sfValueLength(browser, column))
      return answer;
    std::memcpy(value, active->value, static_cast<std::size_t>(active->length));
  } else {
    presetFromColumn(value, f, size);
  }
  if (inputBox(prompt, static_cast<uint8_t>(f.valueType & 0x7F), value, askedLength(f),
               kValueMax) != kKeyEnter)
    return answer;
  // The filter before this one comes back when the new one passes nothing.
  FilterCond* before = sfTakeCondition(browser, key);
  if (!sfAddCondition(browser, column, key, value, sfValueLength(browser, column))) {
    putBack(browser, key, before);
    return answer;
  }
  if (!(browser->browse.state & kBrowseStateEmptyOk)) {
    const int status = browseFetchOp(browser, kOpFirst);
    if (endStatus(status)) {
      msgBox(emptyText);
      sfRemoveCondition(browser, key);
      putBack(browser, key, before);
      // The fetch went over records the filter rejected: the current
      // record is read again.
      if (browseRereadCurrent(browser) != 0) browseRequestRefresh(browser, 5);
      return answer;
    }
  }
  if (before) sfFreeCondition(before);
  if (browseHasMarked(browser) == 1) browseBanMassOps(browser, 1, browseMsgText(kTextMassBanned));
  browseEmptyList(browser);
  browseRequestRefresh(browser, 5);
  drawHeader(browser);
  return answer;
}

int browseQuickFilterOff(BrowsePanel* browser) {
  // A row that could not be committed keeps the filter it was shown by.
  int answer = 0;
  if (browser->list.rowCount > 0 && !commitFirst(browser, &answer) && answer != kBrowseListEmpty)
    return 0;
  sfRemoveCondition(browser, sfQuickKey(browser));
  drawHeader(browser);
  browseBanMassOps(browser, 0, nullptr);
  browseRequestRefresh(browser, 5);
  return 0;
}
