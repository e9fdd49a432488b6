// Creating and freeing documents, and the list of open documents.
#include <climits>
#include <cstddef>
#include <cstdlib>
#include <new>
#include <vector>

#include "edit/doc/docinternal.h"
#include "files/fsapi.h"

// Creates, finds, walks and frees documents around one list of open ones. `docCreate` builds a
// document in steps and gives a half-built one to `docFree`, so its fields must be fit for closing
// before the first step that can fail. The line buffer is shared by the documents: creation
// allocates it when it is absent, and `docFree` drops it when the list is empty. The list is set
// up on first use, so it is reached through `docList`.
int docTabStep = 7;
char* docLineBuf = nullptr;

namespace {

RingList openDocs;
bool openDocsReady = false;

// A negative size asks for the largest, small ones rise to 2048, and the rest round down to whole
// 1024s: 5000 becomes 4096.
int normalisedSize(int size) {
  if (size < 0) size = INT_MAX;
  if (size < 2048) size = 2048;
  return size / 1024 * 1024;
}

// Empty names mean no file, so two of them do not match.
bool sameFile(const std::string& a, const std::string& b) { return !a.empty() && a == b; }

}  // namespace

RingList* docList() {
  if (!openDocsReady) {
    ringInit(&openDocs, RING_NOT_OWNER, offsetof(TextDoc, link));
    openDocsReady = true;
  }
  return &openDocs;
}

bool docNameInUse(const std::string& path) {
  for (void* e = ringFirst(docList()); e; e = ringNext(docList(), e)) {
    auto* d = static_cast<TextDoc*>(e);
    if (sameFile(d->fileName, path) || sameFile(d->swapName, path) || sameFile(d->tempName, path) ||
        sameFile(d->copyName, path) || sameFile(d->keptCopy, path))
      return true;
  }
  return false;
}

TextDoc* docCreate(const char* fileName, int windowSize, int tableSize, uint32_t flags,
                   TextEncoding encoding) {
  if (fileName && !*fileName) fileName = nullptr;
  const bool memory = flags & kDocMemory;
  if ((flags & kDocReadOnly) && !memory && fileName && fsAccess(fileName, 0) != 0) return nullptr;
  if (!docLineBuf) {
    docLineBuf = static_cast<char*>(std::calloc(2 * docMaxLine + 2, 1));
    if (!docLineBuf) return nullptr;
  }
  auto* doc = new (std::nothrow) TextDoc();
  if (!doc) {
    // Gives back the line buffer if no document is left to use it.
    if (docOpenCount() == 0) docFree(nullptr);
    return nullptr;
  }
  doc->flags = flags;
  // 0 is a valid descriptor, so -1 has to mark "none" before `docFree` can close this document.
  doc->ownFd = doc->swapFd = doc->readFd = -1;
  if (!memory) {
    windowSize = normalisedSize(windowSize);
    // A read-only table needs no room to grow: 10 bytes for one file piece and 2 for the end mark.
    tableSize = (flags & kDocReadOnly) ? 12 : normalisedSize(tableSize);
  } else {
    tableSize = 0;
  }
  // Added in 64 bits, because two sizes near `INT_MAX` would overflow an int. This also refuses a
  // negative size for a memory document, which was not normalised.
  if (windowSize < 0 || int64_t{windowSize} + tableSize > INT_MAX) {
    docFree(doc);
    return nullptr;
  }
  // Window and piece table share one block, the table right behind the window, so a single free
  // releases both.
  doc->windowBuffer =
      static_cast<char*>(std::malloc(static_cast<size_t>(windowSize) + tableSize + 1));
  if (!doc->windowBuffer) {
    docFree(doc);
    return nullptr;
  }
  doc->windowSize = windowSize;
  doc->forwardOverlap = windowSize / 8;
  doc->backwardOverlap = windowSize / 4;
  doc->windowCursor = doc->windowEnd = doc->windowBuffer;
  doc->lineCount = -1;
  doc->lineStart = -1;
  ringInit(&doc->windows, RING_NOT_OWNER | RING_PREPEND, offsetof(DocWindow, link));
  doc->tableCapacity = tableSize;
  doc->tableStart = doc->tableEnd =
      memory ? nullptr : reinterpret_cast<uint8_t*>(doc->windowBuffer + windowSize);
  if (!docSetUpStorage(doc, fileName, encoding)) {
    docFree(doc);
    return nullptr;
  }
  doc->notify = docStdProc;
  return doc;
}

TextDoc* docOpen(const char* fileName, int windowSize, int tableSize, uint32_t flags) {
  return docCreate(fileName, windowSize, tableSize, flags, 0);
}

// Takes null, which only drops the line buffer if no document is open. The undo journal is a
// document too and is freed first, by the same function. Returns how many documents remain open.
int docFree(TextDoc* doc) {
  if (doc) {
    if (doc->journal) docFree(doc->journal);
    doc->journal = nullptr;
    docClose(doc);
    std::free(doc->windowBuffer);
    delete doc;
  }
  const int left = docOpenCount();
  if (left == 0) {
    std::free(docLineBuf);
    docLineBuf = nullptr;
  }
  return left;
}

// Frees the document only when no window is attached to it any more.
int docRelease(TextDoc* doc) {
  if (ringCount(&doc->windows) > 0) return docOpenCount();
  return docFree(doc);
}

void docDetach(TextDoc* doc) {
  if (!(doc->flags & kDocMemory)) {
    // Saving comes first, because the unsaved text lives in the table that is given up next.
    if (doc->flags & kDocModified) docSave(doc, 1);
    doc->flags |= kDocDetached;
    // The table lies inside the block freed below; null pointers make the storage functions return
    // early until `docAttachTable` supplies a new one.
    doc->tableStart = doc->tableEnd = doc->curPiece = nullptr;
    doc->tableCapacity = 0;
  }
  std::free(doc->windowBuffer);
  doc->windowBuffer = doc->windowCursor = doc->windowEnd = nullptr;
  doc->windowSize = 0;
}

TextDoc* docFindOpen(const char* name) {
  if (!name || !*name) return nullptr;
  char* full = fsFullPath(nullptr, name, 0);
  if (!full) return nullptr;
  const std::string path(full);
  std::free(full);
  for (void* e = ringFirst(docList()); e; e = ringNext(docList(), e))
    if (static_cast<TextDoc*>(e)->fileName == path) return static_cast<TextDoc*>(e);
  return nullptr;
}

int docOpenCount() { return ringCount(docList()); }

int docForEachOpen(int (*callback)(TextDoc* doc, void* user), void* user) {
  // The callback may save, and a save replaces the document's undo journal,
  // an open document too: the walk takes the list first and visits each
  // document still open.
  std::vector<void*> docs;
  for (void* e = ringFirst(docList()); e; e = ringNext(docList(), e)) docs.push_back(e);
  for (void* d : docs) {
    // Only pointers are compared, since a document closed by an earlier callback must not be read.
    bool open = false;
    for (void* e = ringFirst(docList()); e && !open; e = ringNext(docList(), e)) open = e == d;
    if (!open) continue;
    // A non-zero answer ends the walk and becomes the result.
    if (int answer = callback(static_cast<TextDoc*>(d), user)) return answer;
  }
  return 0;
}

// Finds the lowest free number, relying on the list being in ascending order: 1, 2, 4 gives 3, and
// an empty list gives 1.
int docNextNumber() {
  int candidate = 1;
  for (void* e = ringFirst(docList()); e; e = ringNext(docList(), e)) {
    if (candidate < static_cast<TextDoc*>(e)->number) break;
    ++candidate;
  }
  return candidate;
}
