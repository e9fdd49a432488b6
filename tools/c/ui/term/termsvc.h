// The dialogs a remote terminal shows on its own machine: message and
// button boxes, input, file, folder, object and value dialogs, the progress
// indicators and the named messages of the terminal's dialog library.
//
// Each service answers in one of three ways.  While screen output is off
// (uiIsSilent) its silent answer; without a terminal application object of
// version 3 or later (conGetTermApp; this system has none of its own) its
// answer for a missing terminal:
//   message and button boxes: the default result of the style, both ways;
//   input, file, folder, object and value dialogs, indicator open, step,
//   text, flag and extended text: 1 silent, 0 without a terminal;
//   indicator close: the silent switch's value silent, 0 without one.
// Otherwise the service's argument block (termargs.h) goes to the terminal:
//   message boxes: "CKTModalDlgSrv" method 1, form 0 {owner, text, title,
//   style}, form 1 adds four numbers, form 2 {owner, buttons..., text,
//   style | 0x80000}, form 3 adds four numbers; the answer is position 0,
//   or the default result when the box cannot be shown;
//   input dialogs: method 8, form 0 {owner, title, prompt, value in/out,
//   number5, word6, word7}, form 1 adds truth8, form 2 {owner, title,
//   prompt, value, 0, 0, word7, truth8, text9}; the value comes back from
//   position 4 by the field type (texts into valueSize bytes);
//   file dialog: method 9 {file name in/out, owner, text3, text4, text5,
//   saving, flag7}; folder dialog: method 11 {title, folder in/out, owner,
//   flags}; with a remote terminal attached and force off both ask in a
//   plain input dialog instead ("Введите имя файла:" under text5, else
//   "Сохранить файл" or "Открыть файл"; "Введите имя каталога:" under the
//   title), in 1251 when ansi is set; the chosen name fills the buffer (at
//   most size - 1 bytes); object and value dialogs (methods 12 and 13)
//   answer 2 at once then;
//   indicators: "CKTIndicatorSrv", open (method 2) pushes the service on a
//   stack when the terminal answers true; step (3), text (5), flag (6) and
//   extended text (7) go to the newest; close (4) pops and releases it.
// A dialog or indicator service that cannot be created or run shows the
// KTCOM error box and answers 0.  A position that cannot be read back
// throws XKTComError to the caller.
// A file or folder dialog with a buffer of fewer than 2 bytes answers 0
// before anything else, and leaves the buffer as it was.
//
// termMsgDefault (default button, buttons): the result a message box of the
// Windows conventions gives for its default button.  The button set is
// style & 0x4007, the default button (style >> 8) & 3:
//   0 OK: 1; 1 OK, Cancel: 2 | 1; 2 Abort, Retry, Ignore: 3 | 4 | 5;
//   3 Yes, No, Cancel: 6 | 7 | 2; 4 Yes, No: 6 | 7; 5 Retry, Cancel: 4 | 2;
//   6 Cancel, Try again, Continue: 2 | 10 | 11; any other set (the help
//   flag 0x4000 among them): 0.
// termStyleDefault (style) splits a style into the two and answers that.
//
// termDlgsNotify (record) and termDlgsClose () post a message to the
// terminal's dialog library on the channel "$$PS$" (kind -22), only in
// server mode and when the terminal does not take direct calls (info flag
// 0x10).  The body: "KTDlgs" and its NUL, 2 reserved bytes, the command (3
// show, 0 close), then for a show the record's value and its two texts,
// each NUL-terminated (from OEM to ANSI unless the record says they are
// ANSI already); a close is the first 13 bytes.  termDlgsBody builds it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

int termMsgDefault(int defaultButton, int buttons);
int termStyleDefault(uint32_t style);

int termMsgBox(intptr_t owner, const char* text, const char* title, uint32_t style, int ansi);
int termMsgBoxEx(intptr_t owner, const char* text, const char* title, uint32_t style, int ansi,
                 int32_t n1, int32_t n2, int32_t n3, int32_t n4);
int termButtonBox(intptr_t owner, const char* const* buttons, int count, const char* text,
                  uint32_t style, int ansi);
int termButtonBoxEx(intptr_t owner, const char* const* buttons, int count, const char* text,
                    uint32_t style, int ansi, int32_t n1, int32_t n2, int32_t n3, int32_t n4);

// The further arguments of the three input forms (0, 1, 2).
struct TermInputExtra {
  int32_t number5;
  uint32_t word6;
  uint32_t word7;
  bool truth8;
  const char* text9;
  // The room of a text value read back, its NUL included.
  std::size_t valueSize;
};
int termInputBox(int form, intptr_t owner, const char* title, const char* prompt, void* value,
                 int fieldType, const TermInputExtra& extra, int ansi);
int termFileDialog(intptr_t owner, char* buffer, std::size_t size, const char* text3,
                   const char* text4, int open, const char* text5, int flag7, const char* fileName,
                   int force, int ansi);
int termFolderDialog(intptr_t owner, char* buffer, std::size_t size, const char* title,
                     const char* folder, uint32_t flags, int force, int ansi);
int termObjectDialog(intptr_t owner, void* object, uint32_t value, uint32_t value2,
                     void** outObject, uint32_t* outValue, int force);
int termValueDialog(intptr_t owner, uint32_t value, uint32_t value2, uint32_t* outValue, int force);

int termIndicatorOpen(intptr_t owner, const char* title, uint32_t value, const char* const* labels,
                      const int32_t* values, int count, int ansi);
int termIndicatorStep(uint32_t value, int32_t total);
int termIndicatorClose();
int termIndicatorText(const char* text, uint32_t value, int ansi);
int termIndicatorFlag(int flag);
int termIndicatorTextEx(const char* text, uint32_t value, int32_t total, int ansi);

struct TermDlgsRecord {
  int32_t value;
  const char* text1;
  const char* text2;
  bool ansi;  // the texts are ANSI already
};
inline constexpr int32_t kTermDlgsShow = 3;
inline constexpr int32_t kTermDlgsClose = 0;
std::string termDlgsBody(int32_t command, const TermDlgsRecord* record);
bool termDlgsNotify(const TermDlgsRecord& record);
bool termDlgsClose();
