// The input window for one typed value and the information window for a
// long text.
//
// inputBoxEx (prompt, valueType, value, length, width, masked, helpId,
// title, statusText) -> 13 accepted, 27 Esc: 13 at once while screen
// output is off.  An FT_NUMERIC value without a scale in its length word
// gets scale 4 outside SQL mode.  The prompt's lines (split to the screen
// width - 4) stand centred above one input field in a double-framed panel
// "$INVWIN$" from row 9 to row lines + 13, as wide as the longer of the
// lines and the field width (limited to the screen width - 4) plus 4.
// inputProc: Enter and Esc end it, negated.
// infoBufNew gives a zero-filled 16000-byte buffer; infoBufAdd appends a
// line (a line feed between lines) and answers 0, or 1, changing nothing,
// for a null buffer or a line that would bring the text to 15999
// characters or more; infoBufFree frees it.  infoBufShow (title, text):
// nothing for an empty text; else a panel 61 x 20 at (10, 2) with the
// text in a read-only multi-line field and an OK button, status text
// "~ESC~ Выход", run until Esc or Enter off the text; answers 27 or 13
// (0 when it did not run).
#pragma once

#include <cstdint>

inline constexpr int kInfoBufSize = 16000;

int inputBoxEx(const char* prompt, uint8_t valueType, void* value, int32_t length, int width,
               bool masked, uint32_t helpId, const char* title, const char* statusText);
int inputBox(const char* prompt, uint8_t valueType, void* value, int32_t length, int width);
int inputProc(struct Panel* panel, int key);

char* infoBufNew(char** buffer);
int infoBufAdd(char* buffer, const char* line);
void infoBufFree(char** buffer);
int infoBufShow(const char* title, const char* text);
