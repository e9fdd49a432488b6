// The dialogs a remote terminal would show on its own machine: message and
// button boxes, input, file, folder, object and value dialogs, and the
// progress indicators.  They would reach the terminal through its
// application object (conGetTermApp), which this system never has, so each
// service gives one of two answers: while screen output is off
// (uiIsSilent) its silent answer, else its answer for a missing terminal.
//   message and button boxes: the default result of the style, both ways;
//   input, file, folder, object and value dialogs, indicator open, step,
//   text, flag and extended text: 1 silent, 0 without a terminal;
//   indicator close: the silent switch's value silent, 0 without one.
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
#pragma once

#include <cstddef>
#include <cstdint>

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
