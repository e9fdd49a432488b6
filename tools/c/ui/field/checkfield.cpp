/*
 * Reads and writes a one-character state held in the field's own value buffer, so no second copy
 * has to be kept in step. The calls by index go through fieldAt, which turns a null panel or a bad
 * index into an error answer, and changes to the value go through setText.
 */
#include "ui/field/checkfield.h"

#include "ui/panel/panelbits.h"

namespace {

char* textOf(PanelField* field) { return field && field->value ? static_cast<char*>(field->value) : nullptr; }

PanelField* fieldAt(Panel* panel, int index) {
  if (!panel || index < 0 || index >= panel->fieldCount) return nullptr;
  return &panel->fields[index];
}

void setText(PanelField* field, char c) {
  // Needs room for the character and its terminator; a shorter field stays unchanged.
  if (char* t = textOf(field); t && field->length >= 2) {
    t[0] = c;
    t[1] = '\0';
  }
}

}  // namespace

void checkFieldToggle(PanelField* field) {
  const char* t = textOf(field);
  if (!t) return;
  // Any first character other than "X" and "?" counts as empty here and becomes "X".
  if (t[0] == 'X')
    setText(field, (field->user[0] & kCheckThirdState) ? '?' : '\0');
  else
    setText(field, t[0] == '?' ? '\0' : 'X');
}

int checkFieldAllowThird(Panel* panel, int index, bool on) {
  PanelField* f = fieldAt(panel, index);
  if (!f) return -1;
  if (on)
    f->user[0] |= kCheckThirdState;
  else
    f->user[0] &= ~kCheckThirdState;
  return 0;
}

int checkFieldState(Panel* panel, int index) {
  PanelField* f = fieldAt(panel, index);
  if (!f) return -1;
  const char* t = textOf(f);
  return t && t[0] == 'X' ? 1 : 0;
}

int checkFieldSet(Panel* panel, int index, int state) {
  PanelField* f = fieldAt(panel, index);
  if (!f) return -1;
  // Read before the write below replaces it; a field in the third state answers 0.
  const int was = checkFieldState(panel, index);
  setText(f, state == 1 ? 'X' : state == 2 ? '?' : '\0');
  return was;
}

int checkFieldEnable(Panel* panel, int index, bool on) {
  PanelField* f = fieldAt(panel, index);
  if (!f) return -1;
  if (on) {
    f->kind = static_cast<uint8_t>(f->kind & ~kKindSkip);
    f->state &= ~kStateDisabled;
  } else {
    f->kind = static_cast<uint8_t>(f->kind | kKindSkip);
    f->state |= kStateDisabled;
    // Disabling discards the state, and enabling again does not bring it back.
    setText(f, '\0');
  }
  return 0;
}
