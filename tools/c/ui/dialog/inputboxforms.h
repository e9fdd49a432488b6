// The shorter forms of the input window (inputbox.h).
//
// inputBoxMasked and inputBoxHelp add masking and a help id to inputBox.
// inputBoxForField (prompt, field, value, bufferLength, helpId) and
// inputBoxForFieldNoHelp edit a value shaped like a panel field:
// inputFieldShape gives its length, width and masking.  For strings,
// account numbers and numeric strings (7, 8, 18) the length is the smaller
// of the field's length and bufferLength and the width one less; for dates,
// times, the one-byte types, binary data and everything from 26 on (9-13,
// 24, 26-255) the width is the field's width; for the other numbers it is
// the longest input of the type.  Masking follows the field's
// kStateMasked bit.
#pragma once

#include <cstdint>

#include "ui/panel/panel.h"

struct InputFieldShape {
  int32_t length;
  int width;
  bool masked;
};

InputFieldShape inputFieldShape(const PanelField* field, int32_t bufferLength);

int inputBoxMasked(const char* prompt, uint8_t valueType, void* value, int32_t length, int width,
                   bool masked);
int inputBoxHelp(const char* prompt, uint8_t valueType, void* value, int32_t length, int width,
                 bool masked, uint32_t helpId);
int inputBoxForField(const char* prompt, const PanelField* field, void* value,
                     int32_t bufferLength, uint32_t helpId);
int inputBoxForFieldNoHelp(const char* prompt, const PanelField* field, void* value,
                           int32_t bufferLength);
