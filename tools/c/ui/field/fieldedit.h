// The single-line editor of a text field, in place on its screen row.
//
// The caller keeps the edit context between calls: scroll offset (first
// character shown), cursor, edit state (0 fresh: the first character typed
// replaces the whole text; 1 a movement key was used; 2 changed) and the
// insert flag, which the panel engine shares between all fields through
// fieldInsertFlag so that the mode carries from field to field.
//
// fieldEditLine edits buffer (bufSize bytes, terminator included: the text
// stays at most bufSize - 1 characters and the cursor never passes
// bufSize - 2) at (x, y) in width cells, drawn in the current text
// attribute with the field's style (fieldshow.h).  Keys come from keyRead:
// Home, Left, Right, End and Insert move or toggle; with editable set,
// Backspace, Delete and the characters 32 to 255 (1 enters the next key
// literally) change the text, each change checked by valCheckText when a
// field is given: a refused change is undone with a beep, a number without
// a digit is accepted while typing.  Any other key ends editing when the
// text is unchanged in this call, no field is given, or valCheckText
// accepts it; otherwise it beeps, and Esc first restores the text the call
// began with (a second Esc then leaves).  The cursor is 262 in insert
// mode, 1543 in overwrite mode, hidden on return.  Answers the key that
// ended editing, 0 when the work copies cannot be had (nothing changed);
// changed (may be null) is set to 1 when the call changed the text.
//
// fieldEditFormatted has the same contract for a field whose attachment
// holds a formatter (fieldEditLine without one); the text lives in the
// formatter, which gets every key (ktformat.h, the edit entries): the
// insert mode and the start at entry; Home, Left, Right and End move its
// cursor, Insert toggles its mode, Backspace and Delete (editable) delete
// before or at the cursor, a left press or another mouse key on the
// field's row inside its width puts the cursor at that column, and a
// character (editable) goes to its put entry; a fresh field's first
// character that is not one of its picture delimiters (fmtIsDelimiter)
// clears the text first, and the text is put back when the formatter
// refuses the character.  A refused character beeps.  The text is drawn
// by the formatter's alignment, the view following its cursor
// (fmtEditAdjustView).  Any other key ends editing when the text did not
// change or the formatter's completeness check accepts it, else beeps.
// The text is copied into buffer; changed tells whether it changed (the
// value itself is taken from the formatter, valfromtext.h).
// fieldEditsThroughFormatter: the field has a formatter of version 5 or
// less, or one whose capability query 255 answers 1.
// fieldEdit is fieldEditFormatted for such a field, else fieldEditLine,
// with editing allowed and no changed flag; fieldEditArgs the same with
// the arguments in one record.
#pragma once

#include "ui/panel/panel.h"

int* fieldInsertFlag();
// Sets the shared insert flag; answers the one before.
int uiSetInsertMode(int insert);
int editCursorShape(int insert);

int fieldEditLine(int x, int y, char* buffer, int* scroll, int* cursor, int width, int bufSize,
                  int* editState, int* insert, const PanelField* field, int editable, int* changed);
int fieldEditFormatted(int x, int y, char* buffer, int* scroll, int* cursor, int width, int bufSize,
                       int* editState, int* insert, const PanelField* field, int editable,
                       int* changed);
bool fieldEditsThroughFormatter(const PanelField* field);
int fieldEdit(int x, int y, char* buffer, int* scroll, int* cursor, int width, int bufSize,
              int* editState, int* insert, const PanelField* field);

// The formatter's edit steps, and the view that keeps the cursor inside
// width cells of a text of length characters (0 while the text fits).
void fmtEditHome(void* formatter);
void fmtEditLeft(void* formatter);
void fmtEditRight(void* formatter);
void fmtEditEnd(void* formatter);
void fmtEditInsertKey(void* formatter, int insert);
void fmtEditBackspace(void* formatter);
void fmtEditDelete(void* formatter);
void fmtEditClick(void* formatter, int position);
int fmtEditAdjustView(int cursor, int scroll, int width, int length);
bool fmtIsDelimiter(void* formatter, int c);

struct FieldEditArgs {
  int x, y;
  char* buffer;
  int* scroll;
  int* cursor;
  int width, bufSize;
  int* editState;
  int* insert;
  const PanelField* field;
};
int fieldEditArgs(const FieldEditArgs* args);
