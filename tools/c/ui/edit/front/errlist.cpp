// The error list of the editor (errlist.h).
#include "edit/front/errlist.h"

#include <cstdlib>

#include "edit/win/edwedit.h"
#include "edit/win/edwsearch.h"
#include "edit/win/posstore.h"
#include "files/fsapi.h"
#include "ui/dialog/msgboxes.h"
#include "ui/hostseam.h"

namespace {

constexpr int kNoteStatus = 30, kNoteNoMoreErrors = 33;

}  // namespace

TKTLErrorsList::TKTLErrorsList(const TKTLErrorsList& other) { *this = other; }

// Deep copy: each entry is cloned through add, and clear has already set the position to -1, so
// the copy starts with no current entry whatever the source was at. The copy constructor relies on
// this too.
TKTLErrorsList& TKTLErrorsList::operator=(const TKTLErrorsList& other) {
  // Without this test clear would empty the source before the loop could read it.
  if (this == &other) return *this;
  clear();
  for (const auto& e : other.entries_) add(*e);
  return *this;
}

TKTLErrorsList::~TKTLErrorsList() = default;

void TKTLErrorsList::add(const ErrorEntry& entry) {
  if (entry.message.empty()) return;
  // Each entry lives in its own allocation, so pointers handed out by first or next survive growth
  // of the vector and end only with clear, assignment or destruction.
  entries_.push_back(std::make_unique<ErrorEntry>(entry));
}

const ErrorEntry* TKTLErrorsList::first() {
  if (entries_.empty()) return nullptr;
  current_ = 0;
  return entries_.front().get();
}

const ErrorEntry* TKTLErrorsList::last() {
  if (entries_.empty()) return nullptr;
  current_ = static_cast<std::ptrdiff_t>(entries_.size()) - 1;
  return entries_.back().get();
}

const ErrorEntry* TKTLErrorsList::next() {
  if (current_ < 0) return first();
  // With 3 entries and the position at 2, 2 + 1 >= 3 answers null and leaves the position alone,
  // so a following prev gives entry 1. The cast keeps the comparison signed.
  if (current_ + 1 >= static_cast<std::ptrdiff_t>(entries_.size())) return nullptr;
  return entries_[++current_].get();
}

const ErrorEntry* TKTLErrorsList::prev() {
  if (current_ < 0) return last();
  if (current_ == 0) return nullptr;
  return entries_[--current_].get();
}

void TKTLErrorsList::clear() {
  entries_.clear();
  current_ = -1;
}

std::string errStatusText(const ErrorEntry& e) { return errStatusText(e, hostErrorText(e.code)); }

std::string errStatusText(const ErrorEntry& e, const std::string& text) {
  if (e.isFile) return text + " " + e.message;
  return "Module " + e.name + " (" + std::to_string(e.line) + "): " + text + " " + e.message;
}

int errShow(TKTLErrorsList* list, bool forward) {
  const ErrorEntry* e = forward ? list->next() : list->prev();
  if (!e) return 0;
  return msgBox(errStatusText(*e).c_str());
}

// The walk moves on even when the file cannot be opened: the status text then goes to the old
// window, which is also the answer.
EditWindow* errGoto(TKTLErrorsList* list, EditWindow* w, int mode, bool forward) {
  const ErrorEntry* e = list ? (forward ? list->next() : list->prev()) : nullptr;
  if (!e) {
    if (w && w->notify) w->notify(w, kNoteNoMoreErrors, nullptr);
    return w;
  }
  EditWindow* shown = w;
  if (e->isFile) {
    // The full path as it is: another case is another file.
    const std::string path = posFullPath(e->name.c_str());
    if (!path.empty() && fsAccess(path.c_str(), 0) == 0 && w) {
      if (EditWindow* opened = edwOpenAt(w, path.c_str(), e->line - 1, e->column - 1, mode))
        shown = opened;
    }
  }
  const std::string text = errStatusText(*e);
  if (shown && shown->notify) shown->notify(shown, kNoteStatus, text.c_str());
  return shown;
}

EditWindow* errFirstWindow(int left, int top, int width, int height, int mode,
                           TKTLErrorsList* list) {
  const ErrorEntry* e = list ? list->first() : nullptr;
  if (!e) return nullptr;
  // Taking the first entry made it current; this undoes that without touching the entry, so e
  // stays valid below.
  list->rewind();
  return errEntryWindow(left, top, width, height, mode, *e);
}

EditWindow* errEntryWindow(int left, int top, int width, int height, int mode,
                           const ErrorEntry& e) {
  const std::string path = e.isFile ? posFullPath(e.name.c_str()) : std::string();
  // A module entry leaves the path empty and ends here, before the disk is asked.
  if (path.empty() || fsAccess(path.c_str(), 0) != 0) return nullptr;
  EditWindow* w = edwCreate(left, top, width, height, path.c_str(),
                            (mode & 1) ? kEdwCreateEditable : kEdwCreateViewer);
  if (w) edwGotoPos(w, e.line - 1, e.column - 1, 0, 3);
  return w;
}
