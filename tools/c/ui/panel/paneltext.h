// Field texts.
//
// panelFieldAttText: the attachment's hint when it is not empty, else the
// field's hint; panelFieldSetAttText replaces the attachment's hint with a
// copy (needs an attachment and a text; false otherwise).  The "2" forms do
// the same for the second text.
// panelFieldForLabel: the first field on the label's row that starts
// within the label's text, or one row below starting in the label's
// column; null when none.
// panelDimAttr: for a field whose kind has 0x10, the attribute with the
// foreground replaced by the bright form of its background; else as given.
#pragma once

#include <cstdint>

#include "ui/panel/panel.h"

const char* panelFieldAttText(const PanelField* field);
bool panelFieldSetAttText(PanelField* field, const char* text);
const char* panelFieldAttText2(const PanelField* field);
bool panelFieldSetAttText2(PanelField* field, const char* text);
PanelField* panelFieldForLabel(Panel* panel, const PanelLabel* label);
uint8_t panelDimAttr(const PanelField* field, uint8_t attr);
