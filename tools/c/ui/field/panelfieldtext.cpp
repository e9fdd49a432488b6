#include "ui/field/panelfieldtext.h"

#include <cstdlib>
#include <cstring>

#include "ui/field/valtotext.h"
#include "ui/panel/panelbits.h"

char* panelFieldText(const Panel* panel, int index, int* textLength) {
  if (!panel || index < 0 || index >= panel->fieldCount) return nullptr;
  const PanelField* field = &panel->fields[index];
  char* text = nullptr;
  if (field == panel->currentField && (field->kind == kFieldInput || field->kind == kFieldEditor)) {
    if (!field->att || !field->att->editText) return nullptr;
    text = strdup(field->att->editText);
  } else {
    text = valToTextField(field->value, field->width, field->length, field->valueType, nullptr, 1,
                          field);
  }
  if (text && textLength) *textLength = static_cast<int>(std::strlen(text));
  return text;
}
