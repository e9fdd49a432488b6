/*
 * Chooses and replaces field texts, finds the field that belongs to a text label and recolours
 * skipped fields. The attachment's texts are heap copies, which replace frees when a new one
 * arrives.
 */
#include "ui/panel/paneltext.h"

#include <cstdlib>
#include <cstring>

#include "ui/panel/panelmut.h"

namespace {

const char* preferred(const char* owned, const char* own) { return owned && *owned ? owned : own; }

bool replace(char*& slot, const char* text) {
  // Copying before freeing keeps the old text when memory runs out and lets text be the slot's own
  // string; pointers taken from the slot earlier are invalid afterwards.
  char* copy = strdup(text);
  if (!copy) return false;
  std::free(slot);
  slot = copy;
  return true;
}

}  // namespace

const char* panelFieldAttText(const PanelField* field) {
  return preferred(field->att ? field->att->hint : nullptr, field->hint);
}

bool panelFieldSetAttText(PanelField* field, const char* text) {
  return field->att && text && replace(field->att->hint, text);
}

const char* panelFieldAttText2(const PanelField* field) {
  return preferred(field->att ? field->att->second : nullptr, field->secondText);
}

bool panelFieldSetAttText2(PanelField* field, const char* text) {
  return field->att && text && replace(field->att->second, text);
}

PanelField* panelFieldForLabel(Panel* panel, const PanelLabel* label) {
  if (!panel || !label || label->marker == kLabelBoxMarker) return nullptr;
  const int length = panelLabelLength(*label);
  for (int i = 0; i < panel->fieldCount; ++i) {
    PanelField& f = panel->fields[i];
    // A label at x 5 with 4 shown characters takes fields starting at x 5 to 8.
    if (f.y == label->y && f.x >= label->x && f.x < label->x + length) return &f;
    if (f.y == label->y + 1 && f.x == label->x) return &f;
  }
  return nullptr;
}

uint8_t panelDimAttr(const PanelField* field, uint8_t attr) {
  if (!field || !(field->kind & kKindSkip)) return attr;
  // 0x1F becomes 0x19: background 1 stays and 1 | 8 is the foreground.
  return static_cast<uint8_t>((attr & 0xF0) | ((attr >> 4) | 8));
}
