// Format templates: 100 keyed templates, each a picture text and a display
// width, that a field's picture chooses by "/wNN" (NN 0-99), and one
// template per value type 0-24.  Process-wide; initially every text is
// empty and every width 0, except 20 for key 1 and 9 for key 2.
//
// fmtTemplateSet (key, text): false for a key above 99; null clears.
// fmtTemplateSetWidth (key, width): the width before (0, nothing set, for a
// key above 99).  fmtTemplateKey: the number after the first "/w" of a
// picture, -1 when there is none or it is above 99.  fieldFormatByKey: the
// keyed template the field's picture chooses, null when none or empty.
// fieldDisplayWidth: that template's width when the picture has a key,
// else the field's width.  typeTemplateSet (type, text): false above 24;
// typeTemplate and fieldFormatByType: the value type's template, null when
// none or empty.
#pragma once

#include "ui/panel/panel.h"

bool fmtTemplateSet(int key, const char* text);
int fmtTemplateSetWidth(int key, int width);
int fmtTemplateKey(const char* picture);
const char* fieldFormatByKey(const PanelField* field);
int fieldDisplayWidth(const PanelField* field);
bool typeTemplateSet(int valueType, const char* text);
const char* typeTemplate(int valueType);
const char* fieldFormatByType(const PanelField* field);
