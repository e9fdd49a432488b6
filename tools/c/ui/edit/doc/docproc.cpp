// The standard notification entry: it connects a document to its windows
// for saving and reloading.
#include "edit/doc/docedit.h"
#include "edit/doc/docinternal.h"

namespace {

// Window commands of the entry.
constexpr int kCmdAskSave = 13;
constexpr int kCmdName = 14;
constexpr int kCmdName2 = 15;
constexpr int kCmdPlain = 16;
constexpr int kCmdChange = 18;
constexpr int kCmdSaved = 46;
constexpr int kCmdSaveFailed = 47;
constexpr int kCmdAskName = 52;

// Answers of the save question.
constexpr int kAnswerNo = 2;
constexpr int kAnswerAll = 4;
constexpr int kAnswerYes = 5;

// The window's own answer is dropped: 0 says only that the command was delivered, -1 that there
// was no window or no handler.
int windowCommand(TextDoc* doc, int command, void* arg) {
  DocWindow* w = docActiveWindow(doc);
  if (!w || !w->command) return -1;
  w->command(w, command, doc->fileName.c_str(), arg);
  return 0;
}

// A modified text without a file counts only when it is also untitled, since it can still be given
// a name.
bool worthSaving(TextDoc* doc) {
  return docIsModified(doc) && (!(doc->flags & kDocNoFile) || (doc->flags & kDocUntitled));
}

int saveWithWindow(TextDoc* doc) {
  if (!worthSaving(doc)) return 0;
  // The name must be settled first, because docSave fails with ENOENT on an untitled text that has
  // no file. Any nonzero answer ends the save before anything is written.
  if (doc->flags & kDocUntitled) {
    DocWindow* w = docActiveWindow(doc);
    if (!w || !w->command || w->command(w, kCmdAskName, doc->fileName.c_str(), nullptr) != 0)
      return -1;
  }
  const int answer = docSave(doc, 0);
  // Undo past a save goes back to the saved file.
  if (answer == 0 && doc->journal) docNewJournal(doc, true);
  DocWindow* w = docActiveWindow(doc);
  if (w && w->command)
    w->command(w, answer == 0 ? kCmdSaved : kCmdSaveFailed, doc->fileName.c_str(), nullptr);
  return answer;
}

// A failed save still returns 0 and shows only in ask->failures; a nonzero result is a window
// answer other than no, yes or all.
int saveAfterAsking(TextDoc* doc, DocSaveAsk* ask) {
  if (!worthSaving(doc)) return 0;
  if (!ask || !ask->yesToAll) {
    DocWindow* w = docActiveWindow(doc);
    // With nobody to ask, the text stays unsaved and modified, yet the result is 0.
    if (!w || !w->command) return 0;
    const int answer = w->command(w, kCmdAskSave, doc->fileName.c_str(), nullptr);
    if (answer == kAnswerNo) return 0;
    // Later calls with the same ask skip the question; without an ask, this answer saves just this
    // document.
    if (answer == kAnswerAll && ask) ask->yesToAll = 1;
    if (answer != kAnswerAll && answer != kAnswerYes) return answer;
  }
  if (saveWithWindow(doc) != 0 && ask) ++ask->failures;
  return 0;
}

}  // namespace

// Falls back to the first window when none is flagged active; null only when the ring is empty.
DocWindow* docActiveWindow(TextDoc* doc) {
  void* first = ringFirst(&doc->windows);
  for (void* w = first; w; w = ringNext(&doc->windows, w))
    if (static_cast<DocWindow*>(w)->flags & kDocWindowActive) return static_cast<DocWindow*>(w);
  return static_cast<DocWindow*>(first);
}

int docStdProc(TextDoc* doc, int code, void* arg) {
  switch (code) {
    // Nonzero lets docSpill go on and write the text to the swap file; 0 would stop it.
    case kDocTableFull:
      return -1;
    case kDocNotifyName:
      return windowCommand(doc, kCmdName, arg);
    case kDocNotifyName2:
      return windowCommand(doc, kCmdName2, arg);
    case kDocNotifyPlain:
      return windowCommand(doc, kCmdPlain, arg);
    case kDocChanged:
      return windowCommand(doc, kCmdChange, arg);
    case kDocSaveCode:
      return saveWithWindow(doc);
    case kDocSaveAsk:
      return saveAfterAsking(doc, static_cast<DocSaveAsk*>(arg));
    case kDocReloadCode:
      if (docCheckDisk(doc) == 0) docReload(doc);
      return 0;
    case kDocTakeActive:
      // Unlike docActiveWindow, this has no fallback: without a flagged window, arg is left
      // untouched and the result is 0.
      for (void* w = ringFirst(&doc->windows); w; w = ringNext(&doc->windows, w)) {
        auto* window = static_cast<DocWindow*>(w);
        if (window->flags & kDocWindowActive) {
          window->flags &= ~kDocWindowActive;
          if (arg) *static_cast<DocWindow**>(arg) = window;
          return 1;
        }
      }
      return 0;
    default:
      return -1;
  }
}
