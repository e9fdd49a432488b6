// The editor front end: the frame panel around one or two editor windows
// (panes), its status row (line, column, percent, mode, code page), the
// messages and questions of the windows' notifications, and one processing
// step per key that adds the front-end keys before the window's own.  The
// front end has no loop: its caller reads keys and hands each to edfStep
// until it answers Esc.
//
// Panes start at column 1 and row 2 and are R - 4 rows high on a screen of
// C columns and R rows.  With two panes the current one is the wide one
// (C - q - 3 columns, q = C / 4); the other gets q.  The frame of the
// current pane is drawn double-horizontal while it is active, every other
// frame single.
//
// The status row and the frame exist only while appUiMode is not 0.  A
// status text shown by a notification stays until the next key, although
// every notification first puts the key help back.
#pragma once

#include <cstdint>

#include "edit/win/editwin.h"
#include "ui/panel/panel.h"

struct EditorFrame {
  int16_t percent;
  int16_t column;
  int32_t line;
  Panel* panel;
  EditWindow* current;
  EditWindow* first;
  EditWindow* second;
  int32_t paneFlag;
  uint8_t highlight;
  // The texts the status fields and the title show (OEM).
  char lineText[8], columnText[8], percentText[8], modeText[20], labelText[12];
  char title[264];
  void* savedRow;  // the bottom screen row while the status is up
  void* host;      // the editor object that runs the frame, or null
};

// Answers of the save question and of the overwrite question.
inline constexpr int kEdfAnswerEsc = 1, kEdfAnswerNo = 2, kEdfAnswerReplace = 3, kEdfAnswerYes = 5;

int edfNotify(EditWindow* w, int code, const void* arg);
// Answers the key when the caller should handle it, 0 when it was used.
int edfStep(EditWindow* w, int key);
void edfLayout(EditorFrame* frame);
void edfShowTitle(EditorFrame* frame, bool whole);
// A frame panel over (x1, y1)-(x2, y2) with room for the status row, in
// the given flags (colour set, frame kind); null when memory runs out.
Panel* edfNewPanel(uint32_t flags, int x1, int y1, int x2, int y2, uint32_t helpId);
// Bit 0 of modeFlags: the editor, else the viewer.  The status row goes on
// the panel's row `row` (relative to its top).
int edfInitStatus(EditorFrame* frame, const char* title, int row, int modeFlags);
void edfDoneStatus(EditorFrame* frame);
// 1 when the document was written under a new name, else 0.
int edfSaveAs(EditWindow* w);
void edfResize(EditWindow* w, int width, int height, int reserveRow);
// The mouse step of edfStep alone: 0 when the key was a mouse code it
// used, else the key.
int edfMouseStep(EditWindow* w, int key);
void edfMouseTrack(EditWindow* w);
void edfKeyHelpPush();
void edfKeyHelpPop();
void edfKeyHelpRestore();
void edfStatus(const char* text);

// 1 when the window's document may stop being edited: nothing unsaved,
// another window shows it, or the question was answered No or Yes with a
// successful save.
int docMayLeaveEdit(EditWindow* w);

// Process-wide switches; each answers the old value.
bool edSetViewLock(bool on);
bool edSetHookFlag(bool on);
int32_t edSetHookSizeLimit(int32_t bytes);
// The external edit hook: run (flags, program, file), second (flags, file,
// value); a nonzero answer means the hook took the file.
struct EdExternalHook {
  int (*run)(int flags, const char* program, const char* file);
  int (*second)(int flags, const char* file, const char* value);
};
const EdExternalHook* edSetHook(const EdExternalHook* hook);
// 0 when the hook took the file, -1 when the console editor must show it.
int edExternalEdit(const char* file, const char* value, int mode);
