// The editor's walk over the interpreter's error list (ktlerrwalk.h).
#include "edit/front/ktlerrwalk.h"

#include <string>
#include <utility>

#include "edit/front/errlist.h"
#include "edit/win/edwsearch.h"
#include "edit/win/posstore.h"
#include "files/fsapi.h"
#include "ktl/ktlerror.h"
#include "ktl/ktlstate.h"

namespace {

constexpr int kNoteStatus = 30, kNoteNoMoreErrors = 33;

// Copies an interpreter item into the entry form that errStatusText and errEntryWindow take. Null
// strings become empty ones, as a std::string cannot be built from null.
ErrorEntry entryOf(const ScriptErrItem& item) {
  ErrorEntry e;
  e.code = item.code;
  e.line = item.line;
  e.column = item.column;
  e.name = item.module ? item.module : "";
  e.message = item.text ? item.text : "";
  e.isFile = item.flag != 0;
  return e;
}

}  // namespace

EditWindow* ktlErrGoto(EditWindow* w, bool forward, int mode) {
  if (!ktlThreadState()) return w;
  // Remembered before the step, because stepping moves the list's cursor and a failed opening has
  // to put it back.
  ScriptErrItem* before = ktlGetErrorCursor();
  ScriptErrItem* item = forward ? ktlErrorNext() : ktlErrorPrev();
  if (!item) {
    if (w && w->notify) w->notify(w, kNoteNoMoreErrors, nullptr);
    return w;
  }
  const ErrorEntry e = entryOf(*item);
  // A module error gets an empty path, which fails the test below without a file check and so
  // takes the restoring branch.
  const std::string path = e.isFile ? posFullPath(e.name.c_str()) : std::string();
  EditWindow* shown = w && !path.empty() && fsAccess(path.c_str(), 0) == 0
                          ? edwOpenAt(w, path.c_str(), e.line - 1, e.column - 1, mode)
                          : nullptr;
  if (!shown) {
    ktlSetErrorCursor(before);
    return w;
  }
  const std::string text = errStatusText(e, ktlErrorText(e.code));
  if (shown->notify) shown->notify(shown, kNoteStatus, text.c_str());
  return shown;
}

EditWindow* ktlErrFirstWindow(int left, int top, int width, int height, int mode) {
  if (!ktlThreadState()) return nullptr;
  ScriptErrItem* first = ktlErrorFirst();
  if (!first) return nullptr;
  // Only the cursor is cleared; the item is still read on the next line.
  ktlSetErrorCursor(nullptr);
  return errEntryWindow(left, top, width, height, mode, entryOf(*first));
}

void ktlErrShiftLines(const DocChange* change, TextDoc* doc) {
  if (!change || change->lineDelta == 0 || !doc || doc->fileName.empty() || !ktlThreadState())
    return;
  // The lambda captures nothing so that it can serve as a plain callback; the change and the
  // document reach it through this local pair.
  std::pair<const DocChange*, TextDoc*> at{change, doc};
  ktlErrorForEach(
      [](ScriptErrItem* item, void* data) {
        const auto& [change, doc] = *static_cast<std::pair<const DocChange*, TextDoc*>*>(data);
        if (item->flag && item->line - 1 > change->line && posFullPath(item->module) == doc->fileName)
          item->line += change->lineDelta;
        return 0;
      },
      &at);
}
