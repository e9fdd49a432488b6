// Position records, their three lists and the position files.
#include "edit/win/posstore.h"

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "core/cpcase.h"
#include "edit/doc/doclines.h"
#include "edit/doc/docsearch.h"
#include "files/fsapi.h"

namespace {

// Each of the three lists owns its records. `current` is the stepping place in the history and
// points into that list, so code that frees a history record must first clear it or move it on, or
// the next step would follow a dangling pointer.
struct Lists {
  RingList history, stack, bookmarks;
  PositionRec* current = nullptr;
  bool made = false;
};

// The lists are set up on the first call, so any entry point may come first without a separate
// start-up call.
Lists& lists() {
  static Lists l;
  if (!l.made) {
    posListInit(&l.history, 0);
    posListInit(&l.stack, 0);
    posListInit(&l.bookmarks, 0);
    l.made = true;
  }
  return l;
}

// Unnamed records first, then names ignoring case.
int byName(void* inList, void* added, void*) {
  auto* a = static_cast<PositionRec*>(inList);
  auto* b = static_cast<PositionRec*>(added);
  if (!a->named) return b->named ? -1 : 0;
  if (!b->named) return 1;
  return cpStrICmp(a->name.c_str(), b->name.c_str(), 0);
}

// The window's place as a new record of the list.
PositionRec* placeOf(RingList* list, EditWindow* w, const char* name) {
  TextDoc* d = w->document;
  // A document without a file name cannot be reopened later, so it gives no record and the callers
  // get null.
  if (!d || d->fileName.empty() || (d->flags & kDocUntitled)) return nullptr;
  // An active window's cursor is held by its document, with the virtual part counting how far it
  // stands beyond the text; an inactive window has just the copy saved in the window.
  const bool active = w->flags & kEdwActive;
  const int32_t line = active ? d->line + d->virtualLines : w->savedLine;
  const int32_t column = active ? d->column + d->virtualColumns : w->savedColumn;
  const bool hex = w->flags & kEdwHex;
  PositionRec* r =
      posNew(list, name, d->fileName.c_str(), nullptr, hex ? w->byteOffset : w->topLine,
             static_cast<int16_t>(w->leftColumn), line, static_cast<int16_t>(column), d->codePage);
  if (r) r->hex = hex ? 1 : 0;
  return r;
}

// Places the cursor of the window: shown when active, stored otherwise.
void placeCursor(EditWindow* w, int32_t line, int32_t column) {
  if (w->flags & kEdwActive) {
    edwGotoPos(w, line, column, 0, 3);
  } else {
    w->savedLine = line;
    w->savedColumn = column;
  }
}

// Loading replaces the list: the records it held are freed first.
int loadFile(const char* path, RingList* list, bool bookmarks) {
  // The list is emptied before the file is opened, so a missing file leaves an empty list and the
  // answer -1. This bypasses posListClear and does not touch `current`, which the history's loader
  // has to reset itself.
  ringClear(list, posFree);
  std::FILE* f = std::fopen(path, "rb");
  if (!f) return -1;
  PositionFileRec rec;
  int count = 0;
  while (std::fread(&rec, sizeof rec, 1, f) == 1) {
    // A path that is empty or has no NUL within its 260 bytes is skipped, since posNew reads it as
    // a C string. A cut-off last record ends the loop because fread then answers 0.
    if (!std::memchr(rec.file, 0, sizeof rec.file) || !rec.file[0]) continue;
    // Four bytes are enough: the name is one byte in decimal, at most "255" and the NUL.
    char name[4];
    std::snprintf(name, sizeof name, "%u", rec.hexOrName);
    PositionRec* r = posNew(list, bookmarks ? name : nullptr, rec.file, nullptr, rec.topLine,
                            rec.leftColumn, rec.line, rec.column, rec.codePage);
    if (!r) continue;
    if (!bookmarks) r->hex = rec.hexOrName ? 1 : 0;
    ++count;
  }
  std::fclose(f);
  return count;
}

// Writes the records from the last, the newest `limit` of them; a record
// whose path does not fit is left out rather than cut.
int saveFile(const char* path, RingList* list, bool bookmarks, int limit) {
  int answer = 0;
  // An empty list opens no file, so one already at the path stays as it was and the answer is 0.
  if (ringCount(list) > 0) {
    std::FILE* f = std::fopen(path, "wb");
    if (!f) {
      answer = -1;
    } else {
      // Counted from the oldest end: with 130 records and a limit of 100 the first 30 met are
      // passed over. Writing oldest first lets the loader, which puts each unnamed record in
      // front, end with the newest first again.
      int skip = limit > 0 ? ringCount(list) - limit : 0;
      for (PositionRec* r = posLast(list); r;
           r = r == posFirst(list) ? nullptr : posPrevOr(list, r)) {
        if (skip-- > 0) continue;
        // A path of 260 characters would leave no room for its NUL. Up to 259 fit, and the zeroed
        // record supplies the terminator.
        if (r->file.size() >= sizeof PositionFileRec{}.file) continue;
        PositionFileRec rec{};
        std::memcpy(rec.file, r->file.data(), r->file.size());
        rec.topLine = r->topLine;
        rec.leftColumn = r->leftColumn;
        rec.line = r->line;
        rec.column = r->column;
        // One byte serves both kinds of file: the hex mark in the history, the name as a number
        // for bookmarks. Only names that are plain numbers from 0 to 255 come back unchanged.
        rec.hexOrName = bookmarks ? static_cast<uint8_t>(std::atoi(r->name.c_str())) : r->hex;
        rec.codePage = r->codePage;
        if (std::fwrite(&rec, sizeof rec, 1, f) != 1) answer = -1;
      }
      // Buffered data may reach the disk only here, so a failing close counts as a failed save.
      if (std::fclose(f) != 0) answer = -1;
    }
  }
  // Saving also empties the list, whether or not the writing worked; a caller that wants to go on
  // using it must load it again.
  posListClear(list);
  return answer;
}

}  // namespace

std::string posFullPath(const char* name) {
  char* full = fsFullPath(nullptr, name, 0);
  if (!full) return name;
  std::string path(full);
  std::free(full);
  return path;
}

void posListInit(RingList* list, uint8_t flags) {
  // RING_PREPEND is forced on every position list: unnamed records go in at the front, which makes
  // the first record the newest in the history and the top of the stack.
  ringInit(list, static_cast<uint8_t>(flags | RING_PREPEND), offsetof(PositionRec, link));
}

// Builds a record and links it: by name order when it has a name, otherwise at the front. With a
// null list the record stays unlinked and belongs to the caller. The hex mark starts at 0 and is
// set by the callers that need it.
PositionRec* posNew(RingList* list, const char* name, const char* file, const char* search,
                    int32_t topLine, int16_t leftColumn, int32_t line, int16_t column,
                    uint8_t codePage) {
  auto* r = new (std::nothrow) PositionRec{};
  if (!r) return nullptr;
  // The flag keeps a null name apart from an empty one, which the string alone could not do;
  // `searched` does the same for the search text.
  r->named = name != nullptr;
  if (name) r->name = name;
  r->file = file ? file : "";
  r->searched = search != nullptr;
  if (search) r->search = search;
  r->topLine = topLine;
  r->leftColumn = leftColumn;
  r->line = line;
  r->column = column;
  r->codePage = codePage;
  if (list) {
    if (name)
      ringInsertSorted(list, r, byName, nullptr);
    else
      ringAppend(list, r);
  }
  return r;
}

int posFree(void* record) {
  delete static_cast<PositionRec*>(record);
  return 0;
}

void posListClear(RingList* list) {
  if (list == &lists().history) lists().current = nullptr;
  ringClear(list, posFree);
}

// The record must be on the given list; it is freed here, and the history's stepping place is
// dropped if it stood on it.
void posDelete(RingList* list, PositionRec* record) {
  if (record == lists().current) lists().current = nullptr;
  ringDelete(list, record, posFree);
}

PositionRec* posFirst(RingList* list) { return static_cast<PositionRec*>(ringFirst(list)); }
PositionRec* posLast(RingList* list) { return static_cast<PositionRec*>(ringLast(list)); }
// A null record means "start at the first", so a walk must stop as soon as it gets null or it
// would begin again.
PositionRec* posNextOr(RingList* list, PositionRec* r) {
  return r ? static_cast<PositionRec*>(ringNext(list, r)) : posFirst(list);
}
PositionRec* posPrevOr(RingList* list, PositionRec* r) {
  return r ? static_cast<PositionRec*>(ringPrev(list, r)) : posLast(list);
}

PositionRec* posFindByName(RingList* list, const char* name) {
  for (PositionRec* r = posFirst(list); r; r = posNextOr(list, r))
    if (r->named && name && cpStrICmp(r->name.c_str(), name, 0) == 0) return r;
  return nullptr;
}

void posShiftLines(RingList* list, const DocChange* change, TextDoc* doc) {
  if (!change || change->lineDelta == 0 || doc->fileName.empty()) return;
  for (PositionRec* r = posFirst(list); r; r = posNextOr(list, r))
    if (r->line != -1 && r->file == doc->fileName && r->line - change->line > 1)
      r->line += change->lineDelta;
}

int edwOpenPosition(EditWindow* w, int mode, PositionRec* r) {
  TextDoc* doc = docFindOpen(r->file.c_str());
  if (!doc) {
    doc =
        docCreate(r->file.c_str(), 16384, (mode & 1) ? 2048 : 12, (mode & 1) ? 0 : kDocReadOnly, 0);
    if (!doc) return -1;
    // Only a document created here takes the record's code page; one that was already open keeps
    // its own.
    docSetCodePage(doc, r->codePage);
  }
  edwAttach(w, doc);
  if (r->topLine != -1) edwScrollTo(w, r->topLine, r->leftColumn);
  if (r->line != -1) {
    placeCursor(w, r->line, r->column);
    return 0;
  }
  // Without a line the place is found by its search text, looked for from the top of the document.
  // On failure the old position is put back and the answer is -1, though the window stays attached
  // to the document.
  if (!r->searched) return -1;
  docSavePos(doc);
  docGoto(doc, 0, 0);
  if (docFindLinePrefix(doc, r->search.c_str(), false) != 1) {
    docRestorePos(doc);
    return -1;
  }
  placeCursor(w, doc->line, 0);
  return 0;
}

int posHistoryLoad(const char* path) {
  lists().current = nullptr;
  return loadFile(path, &lists().history, false);
}

int posHistorySave(const char* path) {
  return saveFile(path, &lists().history, false, kPosHistoryMax);
}

RingList* posHistoryList() { return &lists().history; }

PositionRec* posHistoryFind(const char* file) {
  if (!file) return nullptr;
  const std::string path = posFullPath(file);
  for (PositionRec* r = posFirst(&lists().history); r; r = posNextOr(&lists().history, r))
    if (r->file == path) return r;
  return nullptr;
}

PositionRec* posHistoryAdd(EditWindow* w) {
  TextDoc* d = w->document;
  // The same test as in placeOf, made first so that the old record is not removed when no new one
  // can replace it.
  if (!d || d->fileName.empty() || (d->flags & kDocUntitled)) return nullptr;
  RingList* h = &lists().history;
  if (PositionRec* old = posHistoryFind(d->fileName.c_str())) {
    // The stepping place moves to the following entry before the old record is freed; it becomes
    // null when there is none.
    if (old == lists().current) lists().current = posNextOr(h, old);
    ringDelete(h, old, posFree);
  }
  return placeOf(h, w, nullptr);
}

int posHistoryRestore(EditWindow* w) {
  TextDoc* d = w->document;
  if (!d) return -1;
  PositionRec* r = posHistoryFind(d->fileName.c_str());
  // A hex record's top line is a byte offset and a text record's a line number, so a record is
  // used only in a window of the same kind.
  if (!r || (r->hex != 0) != ((w->flags & kEdwHex) != 0)) return -1;
  docSetCodePage(d, r->codePage);
  edwScrollTo(w, r->topLine, r->leftColumn);
  if (r->line != -1) placeCursor(w, r->line, r->column);
  return 0;
}

// The current entry steps through the history and is opened; past its end
// the window is told.
static int historyStep(EditWindow* w, int mode, bool forward) {
  RingList* h = &lists().history;
  PositionRec*& current = lists().current;
  // Stepping beyond an end leaves null here, so the next step forward starts at the first entry
  // and the next step back at the last.
  current = forward ? posNextOr(h, current) : posPrevOr(h, current);
  if (!current) {
    w->notify(w, forward ? kEdwNoteHistoryEnd : kEdwNoteHistoryStart, nullptr);
    return -1;
  }
  return edwOpenPosition(w, mode, current);
}

int posHistoryNext(EditWindow* w, int mode) { return historyStep(w, mode, true); }
int posHistoryPrev(EditWindow* w, int mode) { return historyStep(w, mode, false); }

const char* posHistoryFirstFile() {
  PositionRec* r = posFirst(&lists().history);
  return r ? r->file.c_str() : nullptr;
}

void posStackInit() { posListInit(&lists().stack, 0); }
void posStackClear() { posListClear(&lists().stack); }
RingList* posStackList() { return &lists().stack; }

PositionRec* posPush(EditWindow* w) { return placeOf(&lists().stack, w, nullptr); }

int posPop(EditWindow* w, int mode) {
  PositionRec* r = posFirst(&lists().stack);
  if (!r) return -1;
  edwOpenPosition(w, mode, r);
  // The record goes only after it has been used, and it goes even if its place could not be
  // opened; -1 is answered just for an empty stack.
  posDelete(&lists().stack, r);
  return 0;
}

int posBookmarksLoad(const char* path) { return loadFile(path, &lists().bookmarks, true); }
int posBookmarksSave(const char* path) { return saveFile(path, &lists().bookmarks, true, 0); }
RingList* posBookmarkList() { return &lists().bookmarks; }

PositionRec* posBookmarkSet(EditWindow* w, const char* name) {
  RingList* b = &lists().bookmarks;
  if (PositionRec* old = posFindByName(b, name)) posDelete(b, old);
  PositionRec* r = placeOf(b, w, name);
  if (r) w->notify(w, kEdwNoteBookmarkSet, name);
  return r;
}

int posBookmarkGo(EditWindow* w, int mode, const char* name) {
  PositionRec* r = posFindByName(&lists().bookmarks, name);
  // A bookmark that exists but cannot be opened is reported like a missing one. Unlike the other
  // calls this one answers 1 for success and 0 for failure.
  if (!r || edwOpenPosition(w, mode, r) != 0) {
    w->notify(w, kEdwNoteBookmarkMissing, name);
    return 0;
  }
  return 1;
}
