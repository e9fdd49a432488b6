#include "ui/data/browse/browsesearch.h"

#include <algorithm>
#include <cstring>

#include "console/msgbox.h"
#include "core/fieldtype.h"
#include "ui/con/keycodes.h"
#include "ui/con/keyqueue.h"
#include "ui/data/browse/browseedit.h"
#include "ui/data/browse/browserows.h"
#include "ui/dialog/inputbox.h"
#include "ui/dialog/msgboxes.h"
#include "ui/engine/statline.h"
#include "ui/field/valtypesize.h"

namespace {

constexpr int kKeyF4 = 318;
constexpr int kOpGetEqual = 5, kOpNext = 6, kOpFirst = 12;
constexpr int kValueMax = 75;
constexpr int kEscEvery = 500;
constexpr int kNotFound = -1;
enum { kTextSearching = 8, kTextScanning = 12 };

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
  const int32_t size = std::min(valueTypeSize(type, f.length), kValueMax);
  if (size <= 0) return answer;
  if (f.value != last.target || type != last.type) {
    std::memset(last.value, 0, sizeof last.value);
    std::memcpy(last.value, f.value, static_cast<std::size_t>(type == FT_STRING ? size - 1 : size));
    last.target = f.value;
    last.type = type;
  }
  if (inputBox(prompt, static_cast<uint8_t>(type), last.value, f.length, kValueMax) != kKeyEnter)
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
