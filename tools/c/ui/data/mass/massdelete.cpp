/*
 * Deletes the marked records one at a time by sending the action's key to the browser's own
 * procedure, with each record posing as the current row. The mass run calls massDeleteProc at the
 * start, per record and at the end; these steps share the status line, progress window and flag in
 * the marking record, and the row styles of the panel. The end phase also follows a cancelled
 * start, so it has to tell the two cases apart.
 */
#include "ui/data/mass/massdelete.h"

#include <vector>

#include "console/msgbox.h"
#include "money/cp866lit.h"
#include "ui/app/appbreak.h"
#include "ui/data/browse/browseedit.h"
#include "ui/data/browse/browsemark.h"
#include "ui/data/mass/massprogress.h"
#include "ui/engine/statline.h"

#define OEM(text) cp866Stored<cp866Lit(text)>.data()

namespace {

constexpr int kAskNo = 0, kYes = 1;
constexpr uint32_t kRowStyles = kStyleRowDeleting | kStyleRowLeft | kStyleRowEntered;

BrowsePanel* browserOfRow(Panel* rowPanel) { return browseOf(&scrollOfRow(rowPanel)->panel); }

// Leaving the row before the first deletion: the procedure answers 530
// and then 532, else the row is its own again.
bool leaveRow(BrowsePanel* b) {
  Panel& p = b->panel;
  ScrollExt& l = b->list;
  if (l.rowCount <= 0) return true;
  const auto position = static_cast<uint32_t>(b->browse.positions[l.current]);
  // Set before the procedure is asked to leave the row, and taken off again if it refuses either
  // step.
  if (browseIsMarked(b, position)) p.style |= kStyleRowDeleting;
  const uint32_t entered = p.style & kStyleRowEntered;
  p.style &= ~kStyleRowEntered;
  if (browseCallRowProc(b, kRowLeave) != kRowLeave) {
    // Refused at the first step: the entered style goes back only if the row had it.
    p.style = (p.style & ~kStyleRowDeleting) | entered;
    return false;
  }
  p.style |= kStyleRowLeft;
  if (browseCallRowProc(b, kRowLeft) != kRowLeft) {
    // The first step was already accepted here, so the procedure is also told to enter the row
    // again.
    p.style = (p.style & ~(kStyleRowDeleting | kStyleRowLeft)) | kStyleRowEntered;
    browseCallRowProc(b, kRowEnter);
    return false;
  }
  return true;
}

// The key to the browser's procedure with the record at position as its
// current row: the row itself when it is on the screen, else a stand-in
// for the current row, the rows put back afterwards.
void sendAsCurrent(BrowsePanel* b, uint32_t position, int key) {
  ScrollExt& l = b->list;
  BrowseExt& e = b->browse;
  Panel& p = b->panel;
  const uint32_t style = p.style & kRowStyles;
  int row = -1;
  for (int i = 0; i < l.rowCount && row < 0; ++i)
    if (static_cast<uint32_t>(e.positions[i]) == position) row = i;
  if (row >= 0) {
    l.current = l.cursorRow = row;
    browseCallRowProc(b, key);
  } else {
    // With 10, 20, 30 on the screen, row 1 current and record 50 to delete, the procedure sees 10,
    // 50, 30; afterwards the old positions return.
    const std::vector<int32_t> positions(e.positions, e.positions + l.rows + 1);
    const int rowCount = l.rowCount, current = l.current;
    const uint32_t rowFlags = e.rowFlags;
    if (l.rowCount == 0) l.rowCount = 1, l.current = 0;
    e.positions[l.current] = static_cast<int32_t>(position);
    browseCallRowProc(b, key);
    std::copy(positions.begin(), positions.end(), e.positions);
    l.rowCount = rowCount;
    l.current = l.cursorRow = current;
    e.rowFlags = rowFlags;
  }
  // The row stays left until the run ends.
  p.style = (p.style & ~kRowStyles) | style;
}

int start(BrowsePanel* b) {
  BrowseMarking* m = b->browse.marking;
  // With this flag the run hands unreadable and changed records to record() instead of journalling
  // them itself. finish clears it, even after a refusal.
  m->markFlags |= kMarkMassOwn;
  if (msgAsk(OEM("Вы действительно хотите удалить все выделенные записи?"), kAskNo, -1, -1) != kYes)
    return kMassStop;
  if (!leaveRow(b)) return kMassStop;
  // finish takes a non-null massStatus as the sign that the run began, so it is set only once the
  // row has been left.
  m->massStatus = statLinePush(OEM(" Идет массовое удаление записей...  ~Ctrl-Break~ - прервать."));
  m->progress = massProgressNew(OEM("Удаление"), OEM(" ~ESC~ - выход"));
  return kMassKeep;
}

int record(BrowsePanel* b, const MassResult* result) {
  if (brkConfirm()) return kMassStop;
  BtrvFile* file = b->browse.file;
  if (result->status == kMassChanged) {
    massJournalAdd(b, OEM("Запись конкурентно изменена"));
    massAddCounts(b, 0, 1, 0);
    return kMassKeep;
  }
  if (result->status != 0) {
    massJournalAdd(b, OEM("Ошибка чтения записи"));
    massAddCounts(b, 0, 1, 0);
    return kMassDone;
  }
  const auto position = static_cast<uint32_t>(file->savedPos);
  sendAsCurrent(b, position, result->key);
  // The procedure's answer to the key is not used: status 0 here means the record can still be
  // read, so it counts as an error.
  if (btrvGotoPos(file, static_cast<int32_t>(position)) == 0) {
    massJournalAdd(b, OEM("Запись не удалена"));
    massAddCounts(b, 0, 1, 0);
  } else {
    massAddCounts(b, 1, 0, 0);
  }
  return kMassDone;
}

int finish(BrowsePanel* b) {
  BrowseMarking* m = b->browse.marking;
  const bool started = m->massStatus != nullptr;
  if (started) statLinePop(static_cast<StatLineRow*>(m->massStatus));
  m->massStatus = nullptr;
  if (auto* progress = static_cast<MassProgress*>(m->progress)) {
    massProgressUpdate(progress);
    massProgressRun(progress);
    massProgressFree(progress);
    // Nulled so that massAddCounts cannot reach the freed window.
    m->progress = nullptr;
  }
  m->markFlags &= ~kMarkMassOwn;
  // After a cancelled start the row styles are already as they should be, since leaveRow restores
  // them itself.
  if (!started) return 0;
  // The row is entered again by the loop.
  b->panel.style &= ~(kStyleRowDeleting | kStyleRowLeft);
  if (b->list.rowCount == 0) browseCallRowProc(b, kBrowseListEmpty);
  return 0;
}

}  // namespace

int massDeleteProc(Panel* rowPanel, int phase, MassResult* result, void*) {
  BrowsePanel* b = browserOfRow(rowPanel);
  switch (phase) {
    case kMassStart:
      return start(b);
    case kMassRecord:
      return record(b, result);
    case kMassEnd:
      return finish(b);
    default:
      return 0;
  }
}
