/*
 * Offers shorter calls for the input window, all ending in inputBoxEx without title or status
 * text. The forms for a panel field first work out a shape from its type, length, width and state,
 * then pass that shape on with the field's value type.
 */
#include "ui/dialog/inputboxforms.h"

#include <algorithm>

#include "core/fieldtype.h"
#include "ui/dialog/inputbox.h"
#include "ui/field/valtotext.h"
#include "ui/panel/panelbits.h"

namespace {

// Types edited at the field's own width rather than as a number's longest
// input: dates, times, the one-byte types, binary data and what follows.
bool editsAtFieldWidth(uint8_t type) {
  // The last test has no upper end, so a type code added above FT_INT64 takes the field's width
  // unless it gets a case of its own.
  return (type >= FT_DATE && type <= FT_UCHR) || type == FT_BINARY || type >= FT_INT64;
}

}  // namespace

InputFieldShape inputFieldShape(const PanelField* field, int32_t bufferLength) {
  const uint8_t type = field->valueType;
  // The field's own measures are the starting point; numbers replace just the width below, so
  // their length word goes on unchanged.
  InputFieldShape shape{field->length, field->width, (field->state & kStateMasked) != 0};
  if (type == FT_STRING || type == FT_SNR || type == FT_NUMSTR) {
    shape.length = std::min(field->length, bufferLength);
    // A field length of 21 with a buffer of 16 gives length 16 and width 15, so the smaller buffer
    // sets the limit.
    shape.width = shape.length - 1;
  } else if (!editsAtFieldWidth(type)) {
    shape.width = valFieldMaxDigits(field);
  }
  return shape;
}

int inputBoxMasked(const char* prompt, uint8_t valueType, void* value, int32_t length, int width,
                   bool masked) {
  return inputBoxEx(prompt, valueType, value, length, width, masked, 0, nullptr, nullptr);
}

int inputBoxHelp(const char* prompt, uint8_t valueType, void* value, int32_t length, int width,
                 bool masked, uint32_t helpId) {
  return inputBoxEx(prompt, valueType, value, length, width, masked, helpId, nullptr, nullptr);
}

int inputBoxForField(const char* prompt, const PanelField* field, void* value,
                     int32_t bufferLength, uint32_t helpId) {
  const InputFieldShape shape = inputFieldShape(field, bufferLength);
  return inputBoxEx(prompt, field->valueType, value, shape.length, shape.width, shape.masked,
                    helpId, nullptr, nullptr);
}

int inputBoxForFieldNoHelp(const char* prompt, const PanelField* field, void* value,
                           int32_t bufferLength) {
  return inputBoxForField(prompt, field, value, bufferLength, 0);
}
