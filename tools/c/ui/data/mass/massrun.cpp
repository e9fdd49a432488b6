#include "ui/data/mass/massrun.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "btrv/btrvfile.h"
#include "core/crc32buf.h"
#include "money/cp866lit.h"
#include "ui/app/appbreak.h"
#include "ui/data/browse/browsemark.h"
#include "ui/data/browse/browserows.h"
#include "ui/data/browse/btrverror.h"
#include "ui/data/mass/massprogress.h"
#include "ui/dialog/inputbox.h"

#define OEM(text) cp866Stored<cp866Lit(text)>.data()

namespace {

constexpr int kOpNext = 6, kOpFirst = 12;

BrowsePanel* browserOfRow(Panel* rowPanel) { return browseOf(&scrollOfRow(rowPanel)->panel); }

// The statuses that end a walk without a word: not found, the end of the
// file, a break, an interrupted read.
bool quietEnd(int status) { return status == 4 || status == 9 || status == -10 || status == -1; }

struct Run {
  BrowsePanel* browser;
  Panel* rowPanel;
  MassProc proc;
  void* user;
  MassResult result;
};

int callPhase(Run& r, int phase) {
  return r.proc ? r.proc(r.rowPanel, phase, &r.result, r.user) : 0;
}

bool changedSinceMarked(const BrowseMarking* m, const BrowseMarkEntry* e, const BtrvFile* f) {
  const uint32_t length = std::min(f->dataLen, f->bufLen);
  if (m->checkMode == kMarkCheckCrc) return crc32Buf(f->data, length) != e->crc;
  if (m->checkMode == kMarkCheckCopy)
    return length != e->copyLength || (length && std::memcmp(f->data, e->copy, length) != 0);
  return false;
}

// One marked record by its entry: read by position, rendered, checked
// against the mark, then handed to the procedure.
int stepWith(Run& r, const BrowseMarkEntry* entry) {
  BrowsePanel* b = r.browser;
  BtrvFile* file = b->browse.file;
  const BrowseMarking* m = b->browse.marking;
  const bool own = m->markFlags & kMarkMassOwn;
  int status = btrvGotoPosChecked(file, static_cast<int32_t>(entry->position));
  r.result.status = status;
  if (status != 0) {
    if (brkConfirm()) return kMassStop;
    if (!r.proc) return kMassUnmarkAll;
    if (!own) {
      massJournalAdd(b, OEM("Ошибка чтения записи"));
      return kMassDone;
    }
    return callPhase(r, kMassRecord);
  }
  browseSaveRecord(b);
  browseRenderRow(b);
  status = changedSinceMarked(m, entry, file) ? kMassChanged : 0;
  r.result.status = status;
  if (brkConfirm()) return kMassStop;
  if (!r.proc) return kMassUnmarkAll;
  if (status == kMassChanged && !own) {
    massJournalAdd(b, OEM("Запись конкурентно изменена"));
    return kMassKeep;
  }
  return callPhase(r, kMassRecord);
}

// A record the file walk stands on, without an entry.
int stepWithout(Run& r) {
  browseSaveRecord(r.browser);
  browseRenderRow(r.browser);
  r.result.status = 0;
  if (brkConfirm()) return kMassStop;
  if (!r.proc) return kMassUnmarkAll;
  return callPhase(r, kMassRecord);
}

// The entries by position in the order given; an entry the procedure
// removed meanwhile is passed over, so no entry is ever used after its
// removal.
void runEntries(Run& r, const std::vector<uint32_t>& order) {
  BrowsePanel* b = r.browser;
  BrowseMarking* m = b->browse.marking;
  for (const uint32_t position : order) {
    const BrowseMarkEntry* entry = browseMarkOf(m, position);
    if (!entry) continue;
    const int answer = stepWith(r, entry);
    BrowseMarkEntry* after = browseMarkOf(m, position);
    switch (answer) {
      case kMassKeep:
        if ((r.result.status == 0 || r.result.status == kMassChanged) && after &&
            browseCheckMarked(b, after) == 0)
          break;
        browseUnmarkEntry(b, after);
        break;
      case kMassDone:
        browseUnmarkEntry(b, after);
        break;
      case kMassStop:
        return;
      case kMassDoneStop:
        browseUnmarkEntry(b, after);
        return;
      default:
        browseUnmarkAll(b);
        return;
    }
  }
}

std::vector<uint32_t> markingOrder(const BrowseMarking* m) {
  std::vector<uint32_t> order;
  order.reserve(m->store->size());
  auto* marks = const_cast<RingList*>(&m->marks);
  for (auto* e = static_cast<BrowseMarkEntry*>(ringFirst(marks)); e;
       e = static_cast<BrowseMarkEntry*>(ringNext(marks, e)))
    order.push_back(e->position);
  return order;
}

// The file walked in the browser's order; each selected record (in
// all-marked mode one not taken out, else a marked one) goes to the
// procedure.  The next record's position is taken before the step, which
// may delete the record it is given.
void walkFile(Run& r) {
  BrowsePanel* b = r.browser;
  BrowseMarking* m = b->browse.marking;
  BtrvFile* file = b->browse.file;
  const bool all = m->allMarked;
  int status = browseFetchOp(b, kOpFirst);
  if (status == 0) status = btrvGetPos(file);
  int32_t position = file->savedPos;
  while (status == 0) {
    const int32_t current = position;
    int next = browseFetchOp(b, kOpNext);
    if (next == 0) next = btrvGetPos(file);
    position = file->savedPos;
    const bool selected = (browseMarkOf(m, static_cast<uint32_t>(current)) != nullptr) != all;
    if (selected) {
      status = btrvGotoPos(file, current);
      if (status != 0) break;
      const int answer = stepWithout(r);
      file->savedPos = current;
      bool stop = false;
      switch (answer) {
        case kMassKeep:
          break;
        case kMassDone:
        case kMassDoneStop:
          // Done: all marked, the record is taken out; else its mark goes.
          if (all)
            browseMarkCurrent(b);
          else
            browseUnmark(static_cast<uint32_t>(current), b);
          stop = answer == kMassDoneStop;
          break;
        case kMassStop:
          stop = true;
          break;
        default:
          browseUnmarkAll(b);
          stop = true;
          break;
      }
      if (stop) return;
      if (next == 0) next = btrvGotoPos(file, position);
    }
    status = next;
  }
  if (!quietEnd(status)) btrvShowError(OEM("Перебор записей"));
}

// Strict key order from the file's key-range test, which answers non-zero
// for a key beyond its bounds: a is below b when a passes with b as the
// upper bound and b does not pass with a as it.  Equal keys are never
// below each other, so a stable sort keeps them in marking order.
class KeyOrder {
 public:
  explicit KeyOrder(BtrvFile* file)
      : file_(file), length_(file->keyLen), kept_(3 * static_cast<std::size_t>(file->keyLen)) {
    std::memcpy(kept_.data(), file->key, length_);
    std::memcpy(kept_.data() + length_, file->key2, length_);
    std::memcpy(kept_.data() + 2 * length_, file->key3, length_);
  }
  ~KeyOrder() {
    std::memcpy(file_->key, kept_.data(), length_);
    std::memcpy(file_->key2, kept_.data() + length_, length_);
    std::memcpy(file_->key3, kept_.data() + 2 * length_, length_);
  }
  KeyOrder(const KeyOrder&) = delete;
  KeyOrder& operator=(const KeyOrder&) = delete;

  bool below(const BrowseMarkEntry* a, const BrowseMarkEntry* b) const {
    return notAbove(a, b) && !notAbove(b, a);
  }

 private:
  bool notAbove(const BrowseMarkEntry* key, const BrowseMarkEntry* bound) const {
    put(file_->key, key);
    put(file_->key2, key);
    put(file_->key3, bound);
    return file_->rangeLimit(file_) == 0;
  }
  void put(void* buffer, const BrowseMarkEntry* e) const {
    const uint32_t n = std::min(e->keyLength, length_);
    if (n) std::memcpy(buffer, e->keyCopy, n);
    std::memset(static_cast<uint8_t*>(buffer) + n, 0, length_ - n);
  }

  BtrvFile* file_;
  uint32_t length_;
  std::vector<uint8_t> kept_;
};

std::vector<uint32_t> keyOrder(BrowsePanel* b) {
  BrowseMarking* m = b->browse.marking;
  std::vector<const BrowseMarkEntry*> entries;
  entries.reserve(m->store->size());
  for (auto* e = static_cast<BrowseMarkEntry*>(ringFirst(&m->marks)); e;
       e = static_cast<BrowseMarkEntry*>(ringNext(&m->marks, e)))
    entries.push_back(e);
  {
    const KeyOrder order(b->browse.file);
    std::stable_sort(
        entries.begin(), entries.end(),
        [&order](const BrowseMarkEntry* x, const BrowseMarkEntry* y) { return order.below(x, y); });
  }
  std::vector<uint32_t> positions;
  positions.reserve(entries.size());
  for (const BrowseMarkEntry* e : entries) positions.push_back(e->position);
  return positions;
}

// Phase 1, the records, phase 3 and the journal; the records as the
// walker takes them.
template <typename Walk>
int runAction(Panel* rowPanel, MassProc proc, void* user, int32_t key, Walk walk) {
  BrowsePanel* b = browserOfRow(rowPanel);
  if (!b->browse.marking) return 0;
  Run r{b, rowPanel, proc, user, {0, key}};
  massSetRunning(b, true);
  const int start = callPhase(r, kMassStart);
  if (start == kMassUnmarkAll) browseUnmarkAll(b);
  if (start != kMassStop && start != kMassUnmarkAll) walk(r);
  // The procedure may have removed marks itself.
  browseMarkCaption(b);
  r.result.status = 0;
  callPhase(r, kMassEnd);
  massSetRunning(b, false);
  return 0;
}

}  // namespace

int browseAddMarkAction(BrowsePanel* browser, int32_t code, int32_t keyOrder, MassProc proc,
                        void* user) {
  BrowseMarking*& m = browser->browse.marking;
  if (!m && browseMarkingNew(&m, 1, kMarkCheckCopy, 0) != 0) return -1;
  if (m->disabled) return 0;
  auto* action = static_cast<MarkAction*>(std::calloc(1, sizeof(MarkAction)));
  if (!action) return -1;
  action->code = code;
  action->keyOrder = keyOrder;
  action->proc = proc;
  action->user = user;
  ringAppend(&m->actions, action);
  return 0;
}

MarkAction* browseFindMarkAction(BrowsePanel* browser, int32_t code) {
  BrowseMarking* m = browser->browse.marking;
  if (!m) return nullptr;
  MarkAction* found = nullptr;
  for (auto* a = static_cast<MarkAction*>(ringFirst(&m->actions)); a;
       a = static_cast<MarkAction*>(ringNext(&m->actions, a)))
    if (a->code == code) found = a;
  return found;
}

int massRunMarked(Panel* rowPanel, MassProc proc, void* user, int32_t key) {
  return runAction(rowPanel, proc, user, key, [](Run& r) {
    if (r.browser->browse.marking->allMarked)
      walkFile(r);
    else
      runEntries(r, markingOrder(r.browser->browse.marking));
  });
}

int massRunMarkedByKey(Panel* rowPanel, MassProc proc, void* user, int32_t key) {
  return runAction(rowPanel, proc, user, key, [](Run& r) {
    BrowseMarking* m = r.browser->browse.marking;
    const BtrvFile* file = r.browser->browse.file;
    if (m->allMarked || !file->rangeLimit || (m->markFlags & kMarkByWalk) || !file->key2 ||
        !file->key3)
      walkFile(r);
    else
      runEntries(r, keyOrder(r.browser));
  });
}

bool massIsRunning(const BrowsePanel* browser) {
  return browser->browse.marking && browser->browse.marking->massRunning;
}

void massSetRunning(BrowsePanel* browser, bool on) {
  BrowseMarking* m = browser->browse.marking;
  if (!m) return;
  if (on) {
    m->massRunning = 1;
    infoBufFree(&m->journal);
    infoBufNew(&m->journal);
    return;
  }
  m->massRunning = 0;
  if (m->journal) infoBufShow(OEM("Журнал работы"), m->journal);
  infoBufFree(&m->journal);
}

void massJournalAdd(BrowsePanel* browser, const char* line) {
  BrowseMarking* m = browser->browse.marking;
  if (m && m->massRunning) infoBufAdd(m->journal, line);
}

void massAddCounts(BrowsePanel* browser, int32_t processed, int32_t errors, int32_t partial) {
  BrowseMarking* m = browser->browse.marking;
  auto* progress = m ? static_cast<MassProgress*>(m->progress) : nullptr;
  if (!progress) return;
  progress->processed += processed;
  progress->errors += errors;
  progress->partial += partial;
  massProgressUpdate(progress);
}
