// The window side of search, replace, tag jumps, templates and opening a
// file at a place: each acts on the window's document and tells the window
// what came of it.
#pragma once

#include <vector>

#include "edit/doc/docsearch.h"
#include "edit/win/editwin.h"
#include "edit/win/posstore.h"

inline constexpr int kEdwNoteNotFound = 10;
inline constexpr int kEdwNoteNoSearchText = 11;
inline constexpr int kEdwNoteReplaced = 27;  // arg: the count (int32_t*)
inline constexpr int kEdwNoteTagChoice = 42;  // arg: EdwTagChoice*; answer: the index chosen
inline constexpr int kEdwNoteNoTag = 44;
inline constexpr int kEdwNoteNoTagFile = 50;
inline constexpr int kEdwNoteNoForm = 51;

struct EdwTagChoice {
  const std::vector<PositionRec*>* places;
  PositionRec* first;
};

int edwFindNext(EditWindow* w, DocSearch* request);
int edwReplace(EditWindow* w, DocSearch* request);
int edwFindTag(EditWindow* w, int mode, const char* name, const char* tagFile, bool prefixOnly);
void docTagsFree();
int edwInsertTemplate(EditWindow* w, const char* templateFile, const char* formName);
EditWindow* edwOpenAt(EditWindow* w, const char* file, int32_t line, int32_t column, int mode);
