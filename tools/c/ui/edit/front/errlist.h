// The errors of a compile or run of a script module, walked forwards and
// backwards by the editor: each entry names a file (or a module), a 1-based
// line and column, an error code and its message.  Entries without a
// message are never stored.  Paths keep their case and compare exactly.
//
// next gives the entry after the current one (the first when none is
// current); at the end it answers null and the current entry stays; prev
// the same backwards.  errGoto opens the next or previous entry's file in
// the window at its place (a new window when the file is not shown) and
// shows its status text (notification 30): "%s %s" (error text, message)
// for a file, "Module %s (%d): %s %s" for a module; without an entry it
// sends 33.  errFirstWindow makes a window over the first entry's file at
// its place and clears the current entry, so that the next walk starts at
// the first.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "edit/win/editwin.h"

struct ErrorEntry {
  int32_t code = 0;
  int32_t line = 0, column = 0;
  std::string name, message;
  bool isFile = false;
};

class TKTLErrorsList {
 public:
  TKTLErrorsList() = default;
  TKTLErrorsList(const TKTLErrorsList& other);
  TKTLErrorsList& operator=(const TKTLErrorsList& other);
  virtual ~TKTLErrorsList();

  void add(const ErrorEntry& entry);
  const ErrorEntry* first();
  const ErrorEntry* last();
  const ErrorEntry* next();
  const ErrorEntry* prev();
  void clear();
  // No entry current: the next walk starts at the first.
  void rewind() { current_ = -1; }
  bool empty() const { return entries_.empty(); }
  std::size_t size() const { return entries_.size(); }

 private:
  std::vector<std::unique_ptr<ErrorEntry>> entries_;
  std::ptrdiff_t current_ = -1;
};

// The entry's status text, with the host's text of its error code or the
// one given.
std::string errStatusText(const ErrorEntry& entry);
std::string errStatusText(const ErrorEntry& entry, const std::string& errorText);
// 0 when there is no entry that way, else the message box's answer.
int errShow(TKTLErrorsList* list, bool forward);
EditWindow* errGoto(TKTLErrorsList* list, EditWindow* w, int mode, bool forward);
EditWindow* errFirstWindow(int left, int top, int width, int height, int mode,
                           TKTLErrorsList* list);
// A window over the entry's file at its place; null when the entry names
// no file that exists.
EditWindow* errEntryWindow(int left, int top, int width, int height, int mode,
                           const ErrorEntry& entry);
