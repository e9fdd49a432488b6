/*
 * Keeps the browser's rows as a list of record positions in step with the file and draws them.
 * Keys, removals and position changes edit the list and request a refresh level; browseFillRows
 * then works that level down to 0, rereading and drawing no more than it calls for. Fetches move
 * the file's currency and overwrite its record buffer, so code here sets the currency before a
 * relative fetch and puts savedPos or the saved record back where others rely on them. Records
 * fetched during a step are kept as fresh, which spares a second read when their rows are drawn.
 */
#include "ui/data/browse/browserows.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "btrv/btrvthread.h"
#include "console/waitind.h"
#include "ui/app/appbreak.h"
#include "ui/con/conoutput.h"
#include "ui/data/browse/browsefresh.h"
#include "ui/data/browse/browsemark.h"
#include "ui/data/browse/btrverror.h"
#include "ui/engine/statline.h"
#include "ui/field/valtotext.h"
#include "ui/help/uisilent.h"
#include "ui/panel/colorset.h"
#include "ui/scroll/scrolldraw.h"

namespace {

constexpr int kOpNext = 6, kOpPrev = 7, kOpFirst = 12, kOpLast = 13;
constexpr int kOpStepNext = 24, kOpStepPrev = 35, kOpStepFirst = 33, kOpStepLast = 34;
constexpr int kEndOfFile = 9, kNoRecord = -10, kLostPosition = 82, kChanged = 80;
constexpr int kLostPositionTries = 3;
constexpr int kFailed = -600;
// Bounds browseFillRows: a file that keeps changing under the browser cannot hold it in the loop.
constexpr int kMaxPasses = 3;
constexpr int kWheelStep = 3;
constexpr int kKeyUp = 328, kKeyDown = 336, kWheelDown = 511, kWheelUp = 521;
constexpr int kWaitDelay = 2000;
constexpr int kListEmpty = -601;

bool endStatus(int status) { return status == kEndOfFile || status == kNoRecord; }
int breakAsked() { return brkConfirm() ? 1 : 0; }

BtrvFile* fileOf(BrowsePanel* b) { return b->browse.file; }
bool readOnly(const BrowsePanel* b) { return b->browse.flags & kBrowseReadOnly; }

// A negative key number means physical order, which has operations of its own: with keyNum -1, op
// 6 becomes 24. Callers go on comparing the unmapped op, so direction tests need not know about
// the key.
int mapOp(const BtrvFile* file, int op) {
  if (file->keyNum >= 0) return op;
  switch (op) {
    case kOpNext:
      return kOpStepNext;
    case kOpPrev:
      return kOpStepPrev;
    case kOpFirst:
      return kOpStepFirst;
    case kOpLast:
      return kOpStepLast;
    default:
      return op;
  }
}

// Overwrites the level, even with a lower one, and leaves the flag bits above it alone. The level
// must fit the low nibble. Code that only asks for work goes through browseRequestRefresh instead.
void setLevel(BrowsePanel* b, int level) {
  b->browse.flags = static_cast<uint8_t>((b->browse.flags & ~kBrowseLevelMask) | level);
}

// The range is half open: end itself is not compared, and start 0 with end 0 matches nothing.
bool among(const int32_t* positions, int start, int end, int32_t position) {
  for (int i = std::max(0, start); i < end; ++i)
    if (positions[i] == position) return true;
  return false;
}

// The list's current row is also its cursor row: the list never holds
// more rows than the screen.
void syncCursor(BrowsePanel* b) {
  ScrollExt& l = b->list;
  // An empty list gives current 0, not -1, so the index can still be used on positions[0], which
  // browseEmptyList sets to 0.
  if (l.current >= l.rowCount) l.current = std::max(0, l.rowCount - 1);
  if (l.current < 0) l.current = 0;
  l.top = 0;
  l.cursorRow = l.current;
}

void clearSlot(BrowsePanel* b, int slot) {
  if (uiIsSilent()) return;
  ScrollPanel* list = browseList(b);
  // Placing the row moves the shared row panel to the slot to get its rectangle; it is put back on
  // the cursor row at the end.
  scrollPlaceRow(list, slot);
  const Panel& row = b->list.rowPanel;
  conFillRect(row.x1, row.y1, row.x1 + b->list.rowWidth - 1, row.y2, ' ',
              uiColor(row.flags, kElemFrame, 0));
  scrollPlaceRow(list, b->list.cursorRow);
}

void drawNoRecords(BrowsePanel* b) {
  const ScrollExt& l = b->list;
  if (uiIsSilent() || l.rowWidth <= 10) return;
  const char* text = browseMsgText(kBrowseTextNoRecords);
  const uint8_t attr = conSetTextAttr(uiColor(b->panel.flags, kElemBackground, 0));
  // Centres a text of 11 cells: a row 31 wide starts it at offset 10. Rows of 10 cells or fewer
  // were turned away above, so the offset cannot be negative.
  conWriteText(b->panel.x1 + l.rowX + (l.rowWidth - 11) / 2, b->panel.y1 + l.rowY, text);
  conSetTextAttr(attr);
}

// Every slot drawn from the stored positions; the first failed read ends
// the walk and is answered.
int drawAll(BrowsePanel* b) {
  ScrollExt& l = b->list;
  for (int slot = 0; slot < l.rows; ++slot) {
    const int status = browseDrawRow(b, slot, slot < l.rowCount ? slot : -1);
    if (status != 0) return status;
  }
  return 0;
}

// After a restart at the file's record, records before the first row fill
// a screen that the rows after it left short.
int pullInBefore(BrowsePanel* b) {
  ScrollExt& l = b->list;
  // The rowCount test also keeps the loop finite, since browseFetchInto answers 0 without adding a
  // row when the list is empty.
  while (l.rowCount > 0 && l.rowCount < l.rows && !(b->browse.rowFlags & kBrowseAtFirst)) {
    const int status = browseFetchInto(b, kOpPrev);
    if (status == kEndOfFile || status == kNoRecord) break;
    if (status != 0) return status;
    // The fetched record went in at index 0 and pushed the others down, so the index follows its
    // record. With 5 slots and 2 rows, three fetches take current from 0 to 3.
    ++l.current;
  }
  syncCursor(b);
  return drawAll(b);
}

// Moves the record manager's currency to a row's record.
int gotoRow(BrowsePanel* b, int index) {
  return btrvGotoPos(fileOf(b), b->browse.positions[index]);
}

// Enters a fetched position at the end (op 6) or the beginning (op 7).
void enterRow(BrowsePanel* b, int op, int32_t position) {
  // The list slides when it is full and grows otherwise. With three slots holding 10, 20, 30, op 6
  // with 40 gives 20, 30, 40, and op 7 with 5 gives 5, 10, 20. A row pushed out at one end proves
  // that a record lies beyond that end, so the matching end flag is cleared.
  ScrollExt& l = b->list;
  BrowseExt& e = b->browse;
  const bool full = l.rowCount >= l.rows;
  if (op == kOpNext) {
    if (full) {
      std::memmove(e.positions, e.positions + 1, (l.rowCount - 1) * sizeof(int32_t));
      e.positions[l.rowCount - 1] = position;
      e.rowFlags &= ~kBrowseAtFirst;
    } else {
      e.positions[l.rowCount++] = position;
    }
  } else {
    // A full list gives up its last entry before the shift, so rowCount stays within the page.
    const int kept = full ? l.rowCount - 1 : l.rowCount;
    std::memmove(e.positions + 1, e.positions, kept * sizeof(int32_t));
    e.positions[0] = position;
    if (full) {
      e.rowFlags &= ~kBrowseAtLast;
    } else {
      ++l.rowCount;
    }
  }
}

// The rows on screen that a fetch must skip.
void onScreen(const BrowsePanel* b, int op, int* start, int* end) {
  const ScrollExt& l = b->list;
  *start = 0;
  *end = l.rowCount;
  // On a full list going forward, the first row is about to drop out and the last is the one the
  // fetch continues from, so neither is compared. Five rows leave indexes 1 to 3.
  if (op == kOpNext && l.rowCount >= l.rows) {
    *start = 1;
    *end = l.rowCount - 1;
  }
}

// The row a fetch in the direction of op continues from.
int edgeRow(const BrowsePanel* b, int op) { return op == kOpNext ? b->list.rowCount - 1 : 0; }

// Fetches one record beyond the rows in the direction of op, the
// currency already at the row it continues from.
int fetchBeyond(BrowsePanel* b, int op) {
  int start = 0, end = 0;
  onScreen(b, op, &start, &end);
  int32_t position = 0;
  // The end of the range is passed before its start. On failure the list is left as it was; only
  // end of file records that nothing more lies that way.
  const int status = browseFetchNew(b, op, end, start, &position);
  if (status == kEndOfFile) b->browse.rowFlags |= op == kOpNext ? kBrowseAtLast : kBrowseAtFirst;
  if (status != 0) return status;
  enterRow(b, op, position);
  return 0;
}

// The texts of the display-only columns from the record just read; a
// browser loaded from a resource has none.
void showValues(BrowsePanel* b) {
  if (!b->browse.shown) return;
  for (int i = 0; i < b->panel.fieldCount; ++i) browseShowValue(b, i);
}

// A page of records beyond the rows in the direction of op, the currency
// already at the edge row: every record continues from the one before it.
int fetchPageOn(BrowsePanel* b, int op) {
  BrowseBusy busy;
  int status = 0;
  // One row less than the page is fetched, so a row of the old page stays in view: with 20 full
  // slots, 19 fetches make the old last row the first. An end or an error stops the loop, and rows
  // already entered stay.
  for (int i = 0; status == 0 && i < b->list.rows - 1; ++i) status = fetchBeyond(b, op);
  return status;
}

// The row a navigation key starts from: a page is fetched from the row at
// the edge it leaves by, every other move starts from the current row.
int startRow(const BrowsePanel* b, int key) {
  // Needs at least one row: on an empty list the forward edge would be -1. When the end flag is
  // already set no page is fetched, so the current row serves as the start.
  const uint32_t ends = b->browse.rowFlags;
  if (key == kKeyPgDn && !(ends & kBrowseAtLast)) return edgeRow(b, kOpNext);
  if (key == kKeyPgUp && !(ends & kBrowseAtFirst)) return edgeRow(b, kOpPrev);
  return b->list.current;
}

}  // namespace

// Shows the wait text and starts the wait indicator for as long as the object lives; the
// destructor undoes both in reverse order, so early returns are covered too.
BrowseBusy::BrowseBusy() : row_(statLinePush(browseMsgText(kBrowseTextWait))) {
  waitBegin(kWaitDelay, nullptr, 0);
}

BrowseBusy::~BrowseBusy() {
  waitEnd();
  statLinePop(row_);
}

void browseShowValue(BrowsePanel* browser, int column) {
  if (!browser->browse.shown) return;
  const BrowseShownValue& v = browser->browse.shown[column];
  // A column without a text of its own has nothing to make.
  if (!v.text) return;
  // Cut to the column's width.
  valToTextInto(v.text, v.width, v.value, v.width, v.length, v.type, 0, 0);
}

// Requests only raise the level, so a pending 5 survives a later request for 2 and callers need
// not know what was asked before them.
void browseRequestRefresh(BrowsePanel* browser, int level) {
  if (level > browseLevel(browser)) setLevel(browser, level);
}

int browseLevel(const BrowsePanel* browser) { return browser->browse.flags & kBrowseLevelMask; }

void browseSaveRecord(BrowsePanel* browser) {
  BrowseExt& e = browser->browse;
  if (readOnly(browser) || !e.savedRecord) return;
  // A record may be reported longer than the buffer; only what the buffer holds is copied.
  // savedRecord is null while the browser is not prepared.
  const uint32_t length = std::min(e.file->dataLen, e.file->bufLen);
  std::memcpy(e.savedRecord, e.file->data, length);
  e.savedLength = length;
}

void browseRestoreRecord(BrowsePanel* browser) {
  BrowseExt& e = browser->browse;
  if (readOnly(browser) || !e.savedRecord) return;
  std::memcpy(e.file->data, e.savedRecord, e.savedLength);
  // The length goes back with the bytes, so that browseRecordChanged finds no difference right
  // after a restore.
  e.file->dataLen = e.savedLength;
}

bool browseRecordChanged(const BrowsePanel* browser) {
  const BrowseExt& e = browser->browse;
  if (readOnly(browser) || !e.savedRecord) return false;
  // Lengths are compared first, so the bytes are compared only when both records have the same
  // size.
  return e.file->dataLen != e.savedLength ||
         std::memcmp(e.file->data, e.savedRecord, e.savedLength) != 0;
}

// Runs one fetch in the browser's direction. The reverse flag belongs to the file, so it is forced
// only for the duration of the call and then restored. When the position is lost, the record is
// fetched again directly and the operation repeated, at most three more times; kOpFirst is not
// repeated.
int browseFetchOp(BrowsePanel* browser, int op) {
  BtrvFile* file = fileOf(browser);
  const int mapped = mapOp(file, op);
  const uint8_t reverse = file->reverseFlag;
  if (browser->panel.style & kStyleBrowseReverse) file->reverseFlag = 1;
  int status = btrvGetRecord(file, mapped, breakAsked);
  const bool retried = op == kOpNext || op == kOpPrev || op == kOpLast;
  for (int i = 0; retried && status == kLostPosition && i < kLostPositionTries; ++i) {
    btrvGetDirect(file);
    status = btrvGetRecord(file, mapped, breakAsked);
  }
  file->reverseFlag = reverse;
  return status;
}

// Fetches until a record turns up whose position is not among rows start to end - 1. position is
// written only on success. btrvGetPos reports through savedPos, which others use as the record to
// go to, so its old value is put back on the way out.
int browseFetchNew(BrowsePanel* browser, int op, int end, int start, int32_t* position) {
  BtrvFile* file = fileOf(browser);
  const int32_t kept = file->savedPos;
  int status = 0;
  for (;;) {
    status = browseFetchOp(browser, op);
    if (status == 0) status = btrvGetPos(file);
    if (status != 0) break;
    if (!among(browser->browse.positions, start, end, file->savedPos)) {
      *position = file->savedPos;
      // The buffer still holds this record here; kept now, it can be drawn without another read.
      browseFreshKeep(browser, *position);
      break;
    }
    // Repeating the last or first operation would return the same skipped record for ever, so the
    // search goes on from it step by step.
    if (op == kOpLast) op = kOpPrev;
    if (op == kOpFirst) op = kOpNext;
  }
  // At an end the buffer gets the current record back; after other errors it is left as the fetch
  // made it.
  if (endStatus(status)) browseRestoreRecord(browser);
  file->savedPos = kept;
  return status;
}

int browseFetchInto(BrowsePanel* browser, int op) {
  const ScrollExt& l = browser->list;
  if (l.rowCount == 0) return 0;
  const int status = gotoRow(browser, op == kOpNext ? l.rowCount - 1 : 0);
  return status != 0 ? status : fetchBeyond(browser, op);
}

int browseFetchPage(BrowsePanel* browser, int op) {
  const ScrollExt& l = browser->list;
  if (l.rowCount == 0) return 0;
  const int status = gotoRow(browser, edgeRow(browser, op));
  return status != 0 ? status : fetchPageOn(browser, op);
}

// Rebuilds the list from the record the currency is on, which the caller must have set. That
// record becomes the first row for op 6 and the last row for op 7. Only the end flag in the
// direction of op is settled here; the opposite one is the caller's.
int browseFillFrom(BrowsePanel* browser, int op) {
  ScrollExt& l = browser->list;
  BrowseExt& e = browser->browse;
  BtrvFile* file = e.file;
  int status = btrvGetPos(file);
  if (status != 0) return status;
  e.positions[0] = file->savedPos;
  l.rowCount = 1;
  while (l.rowCount < l.rows) {
    int32_t position = 0;
    status = browseFetchNew(browser, op, l.rowCount, 0, &position);
    if (status != 0) break;
    e.positions[l.rowCount++] = position;
  }
  const uint32_t flag = op == kOpNext ? kBrowseAtLast : kBrowseAtFirst;
  if (endStatus(status)) {
    e.rowFlags |= flag;
    status = 0;
  } else {
    // A page that fills exactly also comes here: with 5 slots and 5 records the end is not known
    // until a later fetch runs into it.
    e.rowFlags &= ~flag;
  }
  // Going backwards the records came in descending order: 50, 40, 30 is turned into 30, 40, 50,
  // and the current row is the last one.
  if (op == kOpPrev) {
    std::reverse(e.positions, e.positions + l.rowCount);
    l.current = l.rowCount - 1;
  } else {
    l.current = 0;
  }
  syncCursor(browser);
  return status;
}

// Rebuilds the list from the first of its rows that can still be read, so the view stays in place
// when upper rows were deleted, or from the file's first record when none can. The current index
// is kept, not the current record. A file without records empties the list and answers the end
// status.
int browseRereadList(BrowsePanel* browser, int tries) {
  ScrollExt& l = browser->list;
  BrowseExt& e = browser->browse;
  BtrvFile* file = e.file;
  const int oldCurrent = l.current;
  BrowseBusy busy;
  int status = 0;
  for (int t = 0; t < tries; ++t) {
    bool fromFirst = true;
    for (int i = 0; i < l.rowCount; ++i) {
      if (btrvGotoPosChecked(file, e.positions[i]) == 0) {
        browseFreshKeep(browser, e.positions[i]);
        fromFirst = false;
        break;
      }
    }
    if (fromFirst) {
      status = browseFetchOp(browser, kOpFirst);
      if (endStatus(status)) break;
      // Other failures use up a try; after the last one the status is answered and the old rows
      // stay.
      if (status != 0) continue;
    }
    status = browseFillFrom(browser, kOpNext);
    // A fill that breaks off is reported, but the rows it got are accepted and 0 is answered.
    if (status != 0 && !endStatus(status)) btrvShowError(browseMsgText(kBrowseTextInternal));
    btrvStatus()->lastStatus = 0;
    // browseFillFrom reset the index; the old one is clamped to the new row count, and syncCursor
    // below corrects a -1.
    l.current = std::min(oldCurrent, l.rowCount - 1);
    if (fromFirst) {
      e.rowFlags |= kBrowseAtFirst;
    } else {
      // Whether a record precedes the first row.
      BtrvSavedStatus saved;
      // The probe fetches the file's first record and compares its position with row 0. Status and
      // savedPos are put back, so a failed probe is not taken for an error of the reread.
      btrvSaveStatus(&saved);
      const int32_t kept = file->savedPos;
      if (browseFetchOp(browser, kOpFirst) == 0 && btrvGetPos(file) == 0 &&
          file->savedPos == e.positions[0]) {
        e.rowFlags |= kBrowseAtFirst;
      } else {
        e.rowFlags &= ~kBrowseAtFirst;
      }
      file->savedPos = kept;
      btrvRestoreStatus(&saved);
    }
    syncCursor(browser);
    return 0;
  }
  if (endStatus(status)) {
    browseEmptyList(browser);
    e.rowFlags |= kBrowseAtFirst | kBrowseAtLast;
  }
  syncCursor(browser);
  return status;
}

// Reads the current record again and refreshes the saved copy. In the check state three records
// are compared. Saved A, pending B and A still in the file puts B back in the buffer and answers
// 0; saved A, pending B and C in the file answers kChanged; saved A, pending A and C in the file
// quietly takes C.
int browseRereadCurrent(BrowsePanel* browser) {
  ScrollExt& l = browser->list;
  BrowseExt& e = browser->browse;
  BtrvFile* file = e.file;
  // Position 0 is a row not yet in the file: there is nothing to read, so the record being entered
  // is put back in the buffer.
  if (l.rowCount == 0 || e.positions[l.current] == 0) {
    if ((e.state & (kBrowseStateCheck | kBrowseStatePending)) && !readOnly(browser) &&
        e.pendingRecord)
      std::memcpy(file->data, e.pendingRecord, std::min(e.savedLength, file->bufLen));
    return 0;
  }
  const int status = btrvGotoPosChecked(file, e.positions[l.current]);
  if (status != 0) return status;
  browseFreshKeep(browser, e.positions[l.current]);
  if (readOnly(browser) || !e.savedRecord) return 0;
  const uint32_t length = std::min(file->dataLen, file->bufLen);
  if (e.state & kBrowseStateCheck) {
    if (length == e.savedLength && std::memcmp(file->data, e.savedRecord, length) == 0) {
      std::memcpy(file->data, e.pendingRecord, length);
      return 0;
    }
    const bool edited = std::memcmp(e.savedRecord, e.pendingRecord, e.savedLength) != 0;
    // The copy is renewed before the conflict is answered, so the next check compares with what
    // the file holds now.
    browseSaveRecord(browser);
    if (edited) {
      btrvStatus()->lastStatus = kChanged;
      return kChanged;
    }
    return 0;
  }
  browseSaveRecord(browser);
  return 0;
}

// Supplies the record for a row being drawn; list.current is the row's index. Rows outside the
// list and new rows with position 0 answer 0 without a read. The outcome is also left in
// readStatus, where browseDrawRow picks it up.
int browseReadRow(ScrollPanel* list) {
  BrowsePanel* b = browseOf(&list->panel);
  BrowseExt& e = b->browse;
  const int index = list->list.current;
  e.readStatus = 0;
  if (!e.positions || index < 0 || index >= list->list.rowCount || e.positions[index] == 0)
    return 0;
  // A record this step fetched or read is drawn as it came; any other is
  // read from the file.
  const int32_t position = e.positions[index];
  if (!browseFreshTake(b, position)) {
    const int32_t kept = e.file->savedPos;
    e.readStatus = btrvGotoPosChecked(e.file, position);
    e.file->savedPos = kept;
    if (e.readStatus != 0) return e.readStatus;
    browseFreshKeep(b, position);
  }
  const int32_t kept = e.file->savedPos;
  // While the row is rendered savedPos names its record, so the marking and the fill hook see the
  // position of this row and not of the current one.
  e.file->savedPos = position;
  browseRenderRow(b);
  e.file->savedPos = kept;
  return 0;
}

void browseRenderRow(BrowsePanel* browser) {
  BrowseExt& e = browser->browse;
  // A record shorter than the structure shows its missing fields empty,
  // never the bytes of the record read before it.
  if (e.file->dataLen < e.extent)
    std::memset(static_cast<char*>(e.file->data) + e.file->dataLen, 0, e.extent - e.file->dataLen);
  // The texts are made last, so a value changed in the buffer by the fill hook is shown as
  // changed.
  if (!(e.flags & kBrowseTesting)) browseMarkRowColour(browser);
  if (e.records.onFillRow) e.records.onFillRow(browser);
  showValues(browser);
}

int browseDrawRow(BrowsePanel* browser, int slot, int index) {
  ScrollExt& l = browser->list;
  if (slot < 0 || slot >= l.rows) return -1;
  // Cleared first, so a row drawn without a read does not report an older failure.
  browser->browse.readStatus = 0;
  scrollDrawRowAt(browseList(browser), index, slot);
  const int status = browser->browse.readStatus;
  if (status != 0) clearSlot(browser, slot);
  return status;
}

// Moves screen cells only; positions are untouched and the uncovered slot is left for the caller
// to draw. First slot 1, count 4 and delta -1 move slots 1 to 4 onto 0 to 3.
void browseScrollRows(BrowsePanel* browser, int firstSlot, int count, int delta) {
  if (uiIsSilent() || count <= 0) return;
  const ScrollExt& l = browser->list;
  const int x1 = browser->panel.x1 + l.rowX;
  const int y1 = browser->panel.y1 + l.rowY + firstSlot * l.rowHeight;
  conMoveRect(x1, y1, x1 + l.rowWidth - 1, y1 + count * l.rowHeight - 1, x1,
              y1 + delta * l.rowHeight);
}

void browseClearRows(BrowsePanel* browser) {
  for (int slot = 0; slot < browser->list.rows; ++slot) clearSlot(browser, slot);
}

void browseEmptyList(BrowsePanel* browser) {
  browser->list.rowCount = 0;
  browser->list.current = 0;
  // Position 0 marks the current row as having no record. The end flags are left to the caller.
  if (browser->browse.positions) browser->browse.positions[0] = 0;
}

// Works the refresh level down, each stage falling through to the next: 4 restarts at savedPos and
// becomes 5, 5 rereads the list, 3 draws all slots, 2 rereads the current record, 1 draws the
// current row. A failed draw or reread usually sets 5 again and costs a pass. Answers 0 or
// kFailed.
int browseFillRows(BrowsePanel* browser) {
  ScrollExt& l = browser->list;
  BrowseExt& e = browser->browse;
  int status = 0;
  bool restarted = false;
  // A navigation key has already opened the store and put its records in it; opening it again is
  // avoided so that they can be used.
  if (!browseFreshIsOpen(browser)) browseFreshOpen(browser);
  for (int pass = 0; pass < kMaxPasses && browseLevel(browser) != 0; ++pass) {
    status = 0;
    if (browseLevel(browser) == 4) {
      e.positions[0] = e.file->savedPos;
      // The list is cut to the wanted record alone, and level 5 rebuilds the page from it, or from
      // the file's first record if it cannot be read.
      l.rowCount = (e.state & kBrowseStateEmptyOk) && e.positions[0] == 0 ? 0 : 1;
      l.current = 0;
      setLevel(browser, 5);
      restarted = true;
    }
    if (browseLevel(browser) == 5) {
      // The list is being rebuilt, so level 2 must take the current record from the file and not
      // compare it with a pending edit.
      e.state &= ~kBrowseStateCheck;
      status = browseRereadList(browser, 3);
      if (status == 0 || endStatus(status)) {
        btrvStatus()->lastStatus = 0;
        if (endStatus(status)) {
          // An empty file is a failure unless the browser allows it; the end status stays set, so
          // kFailed is answered without a message.
          if (!(e.state & kBrowseStateEmptyOk)) {
            setLevel(browser, 0);
            break;
          }
          browseEmptyList(browser);
        }
        status = 0;
        setLevel(browser, 3);
      } else {
        // The level stays 5, so the next pass tries again: three passes of three tries make nine
        // at most.
        continue;
      }
    }
    syncCursor(browser);
    if (browseLevel(browser) == 3) {
      status = drawAll(browser);
      if (status == 0 && restarted) status = pullInBefore(browser);
      if (status != 0) {
        setLevel(browser, 5);
        continue;
      }
      setLevel(browser, 2);
    }
    if (browseLevel(browser) == 2) {
      status = browseRereadCurrent(browser);
      if (status != 0) {
        // In the check state the level stays 2 and the rows are not rebuilt, so a conflict is
        // answered with the pending record still kept.
        if (e.state & kBrowseStateCheck) break;
        setLevel(browser, 5);
        continue;
      }
      setLevel(browser, 1);
    }
    if (browseLevel(browser) == 1) {
      e.state &= ~kBrowseStateCheck;
      if (l.rowCount > 0) {
        status = browseDrawRow(browser, l.current, l.current);
      } else {
        clearSlot(browser, 0);
        drawNoRecords(browser);
      }
      setLevel(browser, 0);
    }
  }
  browseFreshClose(browser);
  syncCursor(browser);
  scrollPlaceRow(browseList(browser), l.cursorRow);
  if (status == 0) return 0;
  if (!endStatus(status)) btrvShowError(browseMsgText(kBrowseTextInternal));
  return kFailed;
}

int browseRefresh(BrowsePanel* browser) { return browseFillRows(browser); }

// Moves the current row or fetches records beyond the page, then requests the level that shows the
// result; drawing is left to browseFillRows. The row the move starts from is read first, which
// sets the currency the cases below continue from. Running into the end of the file is a normal
// stop and answers 0.
int browseNavKey(int key, BrowsePanel* browser) {
  ScrollExt& l = browser->list;
  BrowseExt& e = browser->browse;
  // Taken before any fetch, because a fetch can fill the last free slot.
  const bool full = l.rowCount >= l.rows;
  int status = 0;
  browseFreshOpen(browser);
  if (l.rowCount > 0) {
    const int32_t start = e.positions[startRow(browser, key)];
    status = btrvGotoPosChecked(e.file, start);
    if (status != 0) {
      if (status != kNoRecord) browseRequestRefresh(browser, 5);
      return status;
    }
    browseFreshKeep(browser, start);
  }
  switch (key) {
    case kKeyUp:
      if (l.current > 0) {
        --l.current;
      } else if (l.rowCount > 0 && !(e.rowFlags & kBrowseAtFirst)) {
        status = gotoRow(browser, 0);
        if (status == 0) status = fetchBeyond(browser, kOpPrev);
        // The rows on screen move down one slot, which frees slot 0 for the new record; level 2
        // then needs to draw only that row.
        if (status == 0) browseScrollRows(browser, 0, l.rowCount - 1, 1);
      }
      break;
    case kKeyDown:
      if (l.current < l.rowCount - 1) {
        ++l.current;
      } else if (l.rowCount > 0 && !(e.rowFlags & kBrowseAtLast)) {
        // No positioning is needed: the current row is the last one, and its record was just read.
        status = fetchBeyond(browser, kOpNext);
        if (status == 0) {
          if (!full) {
            ++l.current;
          } else {
            // On a full page the rows move up and the cursor stays on the bottom slot, which now
            // stands for the new record.
            browseScrollRows(browser, 1, l.rowCount - 1, -1);
          }
        }
      }
      break;
    case kKeyPgUp:
      l.current = 0;
      if (!(e.rowFlags & kBrowseAtFirst)) status = fetchPageOn(browser, kOpPrev);
      browseRequestRefresh(browser, 3);
      break;
    case kKeyPgDn:
      if (e.rowFlags & kBrowseAtLast) {
        l.current = l.rowCount - 1;
      } else {
        l.current = 0;
        status = fetchPageOn(browser, kOpNext);
        // The end came before a whole page did, so the cursor goes to the last record.
        if (status == kEndOfFile) l.current = l.rowCount - 1;
      }
      browseRequestRefresh(browser, 3);
      break;
    case kKeyCtrlPgUp:
      status = browseFetchOp(browser, kOpFirst);
      if (status == 0) {
        // Set here because browseFillFrom settles only the flag at the far end.
        e.rowFlags |= kBrowseAtFirst;
        status = browseFillFrom(browser, kOpNext);
      } else if (status == kEndOfFile && (e.state & kBrowseStateEmptyOk)) {
        browseEmptyList(browser);
      }
      browseRequestRefresh(browser, 3);
      break;
    case kKeyCtrlPgDn:
      status = browseFetchOp(browser, kOpLast);
      if (status == 0) {
        e.rowFlags |= kBrowseAtLast;
        status = browseFillFrom(browser, kOpPrev);
      } else if (status == kEndOfFile && (e.state & kBrowseStateEmptyOk)) {
        browseEmptyList(browser);
      }
      browseRequestRefresh(browser, 3);
      break;
    case kWheelDown: {
      const int below = l.rowCount - 1 - l.current;
      if (below >= kWheelStep) {
        l.current += kWheelStep;
      } else if (l.rowCount > 0 && !(e.rowFlags & kBrowseAtLast)) {
        l.current = l.rowCount - 1;
        status = gotoRow(browser, l.rowCount - 1);
        // Rows still below the cursor count towards the step: with 10 rows and current 8 one is
        // below, so two records are fetched. The index grows only if the list did; on a full page
        // the rows slide under it.
        for (int i = 0; status == 0 && i < kWheelStep - below; ++i) {
          const int count = l.rowCount;
          status = fetchBeyond(browser, kOpNext);
          if (status == 0 && l.rowCount > count) ++l.current;
        }
        browseRequestRefresh(browser, 3);
      }
      break;
    }
    case kWheelUp:
      if (l.current >= kWheelStep) {
        l.current -= kWheelStep;
      } else if (l.rowCount > 0 && !(e.rowFlags & kBrowseAtFirst)) {
        const int lacking = kWheelStep - l.current;
        l.current = 0;
        status = gotoRow(browser, 0);
        // Each record enters at index 0, where the cursor already is: from current 1, two fetches
        // complete the step of three.
        for (int i = 0; status == 0 && i < lacking; ++i) status = fetchBeyond(browser, kOpPrev);
        browseRequestRefresh(browser, 3);
      }
      break;
    default:
      return 0;
  }
  syncCursor(browser);
  if (status == 0 || status == kEndOfFile) {
    // Cannot lower the 3 that the page and wheel cases may have requested.
    browseRequestRefresh(browser, 2);
    return status == kEndOfFile ? 0 : status;
  }
  if (status == kNoRecord) return status;
  browseRequestRefresh(browser, 5);
  return status;
}

int browseSetCurrentPos(BrowsePanel* browser, int32_t position) {
  ScrollExt& l = browser->list;
  BrowseExt& e = browser->browse;
  int index = -1;
  for (int i = 0; i < l.rowCount; ++i)
    if (e.positions[i] == position) index = i;
  // A record not in the list, or a list about to be rebuilt, is reached through savedPos, where
  // level 4 starts.
  if (index < 0 || browseLevel(browser) >= 4) {
    e.file->savedPos = position;
    browseRequestRefresh(browser, 4);
    return 0;
  }
  // The row being left is reread before the index moves, so on a conflict or a failed read it
  // stays current.
  const int status = browseRereadCurrent(browser);
  if (status != 0) return status;
  l.current = index;
  syncCursor(browser);
  browseRequestRefresh(browser, 2);
  return 0;
}

// Takes the current row out of the list and refills the page from the file. Answers code on
// success, -code on a read error and kListEmpty when no row is left. In the looping state it
// answers a row code for browseRowCommand instead of requesting a full redraw.
int browseRemoveRow(BrowsePanel* browser, int code) {
  ScrollExt& l = browser->list;
  BrowseExt& e = browser->browse;
  if (l.rowCount <= 0) return kListEmpty;
  const bool wasNew = e.positions[l.current] == 0;
  const bool nothingBelow = l.current >= l.rowCount - 1;
  std::memmove(e.positions + l.current, e.positions + l.current + 1,
               static_cast<std::size_t>(l.rowCount - l.current - 1) * sizeof(int32_t));
  e.positions[l.rowCount - 1] = 0;
  const bool looping = e.rowFlags & kBrowseLooping;
  int32_t position = 0;
  if (l.rowCount < 2) {
    // The only row is gone, so the file's last record takes its place; the empty range 0, 0 skips
    // nothing.
    const int status = browseFetchNew(browser, kOpLast, 0, 0, &position);
    if (status == 0) {
      e.positions[0] = position;
      l.current = 0;
      syncCursor(browser);
      browseRequestRefresh(browser, 3);
      return code;
    }
    if (!endStatus(status)) {
      browseRequestRefresh(browser, 5);
      return -code;
    }
    browseEmptyList(browser);
    e.rowFlags |= kBrowseAtFirst | kBrowseAtLast;
    browseRequestRefresh(browser, 3);
    return kListEmpty;
  }
  // The record after the last remaining row takes the freed bottom row.
  int status = gotoRow(browser, l.rowCount - 2);
  if (status == 0) status = browseFetchNew(browser, kOpNext, l.rowCount - 1, 0, &position);
  if (status == 0) {
    e.positions[l.rowCount - 1] = position;
    // Leaving a new row puts the cursor on the row above it; syncCursor turns a -1 into 0.
    if (wasNew) --l.current;
    syncCursor(browser);
    if (looping) return kBrowseRowPulledIn;
    browseRequestRefresh(browser, 3);
    return code;
  }
  if (!endStatus(status)) {
    browseRequestRefresh(browser, 5);
    return -code;
  }
  e.rowFlags |= kBrowseAtLast;
  // Removing the bottom row moves the cursor up: 5 rows with current 4 become 4 rows with current
  // 3.
  if (nothingBelow || wasNew) --l.current;
  --l.rowCount;
  syncCursor(browser);
  if (looping) return kBrowseRowShrunk;
  browseRequestRefresh(browser, 3);
  return code;
}

// Brings the screen in line with a row change already made in the list, moving rows where it can.
// Codes it does not know are returned unchanged; 0 means handled.
int browseRowCommand(BrowsePanel* browser, int code) {
  ScrollExt& l = browser->list;
  int status = 0;
  switch (code) {
    case kBrowseRowInserted:
      if (l.rowCount >= 2) {
        status = browseDrawRow(browser, l.current - 1, l.current - 1);
        // Counts the rows from the new one down that still fit one slot lower: with 5 rows and
        // current 2, slots 2 and 3 move to 3 and 4.
        const int moved = std::min(l.rowCount, l.rows) - 1 - l.current;
        browseScrollRows(browser, l.current, moved, 1);
      }
      break;
    case kBrowseRowAppended:
      // The record above the new row is drawn one slot too low on purpose; the scroll then carries
      // it to its place and leaves the current slot to the new row.
      status = browseDrawRow(browser, l.current, l.current - 1);
      browseScrollRows(browser, 1, l.rowCount - 1, -1);
      break;
    case kBrowseRowShrunk:
    case kBrowseRowPulledIn:
      // The rows below the removed one move up: drawn again from their
      // positions, the freed bottom slot cleared.
      for (int slot = l.current; status == 0 && slot < l.rows; ++slot)
        status = browseDrawRow(browser, slot, slot < l.rowCount ? slot : -1);
      break;
    default:
      return code;
  }
  // Drawing a row may have read another record into the buffer, so the saved one is put back.
  if (code == kBrowseRowInserted || code == kBrowseRowAppended) browseRestoreRecord(browser);
  browseRequestRefresh(browser, status == 0 ? 2 : 5);
  return 0;
}
