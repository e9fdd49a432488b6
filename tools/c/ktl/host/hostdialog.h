// Script dialogs: RunDialog runs the panel named like a record variable's
// structure, from the structure's panel library, over the record's buffer,
// and calls the dialog procedure (record, event, field index, key, user
// value) for each event; the procedure's command steers the panel.
//
// dialogAnswer maps a command by event to the key or command the panel
// goes on with: DLG_INIT CM_CANCEL -523, CM_IGNORE the key, else the key
// with the focus put back; DLG_SAVE CM_CANCEL 0, else 323; DLG_REMFOCUS
// CM_CANCEL 0, the refresh commands a refresh (774 pushed back) and 530,
// else 530; DLG_SETFOCUS the refresh commands a refresh and 529, else the
// key; DLG_BUTTON, DLG_KEY, DLG_TIMER CM_SAVE 323, the refresh commands a
// refresh and 27, CM_CANCEL 27, CM_IGNORE 0, DLG_BUTTON otherwise 0,
// DLG_KEY and DLG_TIMER CM_SELECT -13, CM_INSERT -323, else the key, and
// CM_DEFAULT with Enter on the last field of kind 1 (enterOnLastInput) 323;
// DLG_MOUSE CM_IGNORE 0, else 1; DLG_OUTREC CM_CANCEL 0, else 532; the
// multi-selection events the command, 1 for 0; DLG_INLOOP CM_IGNORE -1,
// else the key; DLG_SWITCH CM_IGNORE 0, else the negated key; DLG_MAKE
// CM_CANCEL 2, else the key; any other event the key.
//
// The call mode (0 outside, 1 in a dialog's procedure, 2 in a scroll's key
// procedure, 3 in its row hook) is restored on every way out.  A script
// error in the procedure (or a scroll's) closes the dialog (message 161
// trims the progress levels to those at the start) and is raised again
// in RunDialog's caller after the panel is gone.  RunDialog is true only
// when the panel ended with F9; otherwise the record gets its bytes back.
#pragma once

#include <cstdint>

enum DialogEvent : int32_t {
  DLG_INIT = 1,
  DLG_SAVE,
  DLG_DESTROY,
  DLG_REMFOCUS,
  DLG_SETFOCUS,
  DLG_BUTTON,
  DLG_KEY,
  DLG_MOUSE,
  DLG_TIMER,
  DLG_INREC,
  DLG_OUTREC,
  DLG_MSELSTART,
  DLG_MSEL,
  DLG_MSELEND,
  DLG_PREINIT,
  DLG_INLOOP,
  DLG_OUTLOOP,
  DLG_SWITCH,
  DLG_MAKE,
};

enum DialogCommand : int32_t {
  CM_DEFAULT = 0,
  CM_SAVE = 1,
  CM_CANCEL = 2,
  CM_IGNORE = 3,
  CM_SELECT = 4,
  CM_INSERT = 5,
  CM_UPDATE_ADDSCROLL = 6,
  CM_UPDATE_ADDSCROLL2 = 7,
};

struct DialogAnswer {
  int32_t key;
  bool refresh;       // a refresh request (774 pushed back for the focus events)
  bool restoreFocus;  // the focus goes back to the field current before the call
};

DialogAnswer dialogAnswer(int32_t event, int32_t command, int32_t key, bool enterOnLastInput);

// INTEGER constants of the module being registered.
struct DialogConstant {
  const char* name;
  int32_t value;
};
void dialogAddConstants(const DialogConstant* constants, int count);

// The call mode of the running thread's dialogs.
int32_t dialogCallMode();

// The record is a structure instance or a TRecHandler object over a
// structure of a panel library; the procedure a name, a procedure or a
// method reference (object and member).
//
// SetTextColor (dialog, label, colour, [second colour]) only from a dialog
// procedure (call mode 1), as SetFieldColor (dialog, field or -1, colour,
// second, [attribute kind 0..7, value]) and SetFieldIcon (dialog, field or
// -1, two user words).  SetFieldImage (dialog, field, object) gives an item
// field of value type 27 the picture of a TImage or the list of a
// TImageList.  DisableValidation (dialog, field) stores the field's text
// unchecked (a date read raw).  SetTimer (dialog, [ms, 3000], [FALSE: stop])
// starts the dialog's DLG_TIMER subscription when none runs (false
// otherwise) or stops it; a nonzero answer of the procedure goes into the
// console input as a key.  The built-ins with a dialog parameter do nothing
// (false) unless it is the record of the running dialog.
//
// Scrolls are record browsers over the record file that the scroll
// source makes for the recordset object; without a source (the SQL kind of
// record file over a "KtdRecordset", which record access here cannot
// open) RunScroll and AddScroll raise runtime error 42 for an object and
// give false.  AddScroll first checks its running dialog and the Bar
// number, a missing Bar being error 42 too.  RunScroll (recordset, count,
// columns: six elements a column, [header], procedure, [title], [status],
// [read-only, TRUE], [x1, y1, x2, y2]) runs a stand-alone browser from the
// current record: its key procedure (call mode 2) sends the events of the
// messages and keys, its row hook DLG_MAKE (call mode 3) until answered
// CM_CANCEL; Enter (or CM_SELECT) picks the row and gives true, Esc (or
// CM_CANCEL) false.  The scroll built-ins work on the scroll whose
// procedure runs: UpdateScroll, GotoScroll, AddMultiAction (marked records
// as DLG_MSELSTART, DLG_MSEL with the record's status as key, DLG_MSELEND),
// GetMultiCount (-1 without marking), IsScrollEditMode, and the field
// values of the row; without a scroll they do nothing, give false, and
// GetMultiCount -1.  From the row hook SetFieldColor and SetFieldIcon take
// a scroll number (the stand-alone scroll is 0) and a column.
//
// AddScroll (dialog, recordset, count, columns, procedure, [read-only],
// [edit flag], [Bar number]) from the running dialog's procedure (on
// DLG_PREINIT) adds scroll number n, in the n-th Bar (an item of kind 255)
// or inside the frame, to the dialog's next opening: the dialog sends
// DLG_INIT itself, then its panel and scrolls take the focus in turn
// (Tab on the last field, Shift-Tab on the first, Tab and Shift-Tab in a
// scroll, each let by DLG_SWITCH); F9 in a scroll is confirmed by the
// dialog's DLG_SAVE, and F9 or Esc there ends the dialog.  The scrolls go
// with each closing.
struct BtrvFile;
using ScrollSourceFn = BtrvFile* (*)(void* recordset);
// The host's scroll source: a record file of its own for the scroll to
// close, or null.
void dialogSetScrollSource(ScrollSourceFn source);

// Field values of a scroll row by the field's value type: 0, 1 and 13
// INTEGER (stored as 16, 32 and 8 bits); 7, 8 and 18 STRING, set from a
// text (any other value as its text) cut to the given length (none: an
// empty text) and to the field; 12 its first character; 9 DATE; 10 and 11
// TIME (not settable); 25 NUMERIC as a packed decimal of 4 decimals; 26
// BIGINT.  False for another type or a value of a wrong type.
inline constexpr int kScrollDecimals = 4;
struct PanelField;
struct ScriptValue;
bool scrollFieldValue(const PanelField* field, ScriptValue* out);
bool scrollSetFieldValue(PanelField* field, const ScriptValue* value, int32_t length);

// RunMenu (menu, procedure, [library]) runs the menu resource from the
// named (or default) structure library's file and calls the procedure with
// each chosen command, 256 when the menu was closed: true once the
// procedure answers TRUE, false when the menu closed, a script error raised
// again after the menu is freed; a menu that does not load shows the
// library's error and gives false.
//
// Registers RunDialog, RunMenu, SetFocus, SetTextColor, SetFieldColor,
// SetFieldIcon, SetFieldImage, DisableValidation, SetTimer, EnableFields,
// DisableFields, UpdateFields, the scroll built-ins and the DLG_* and CM_*
// constants into the current module.
void dialogRegister();
