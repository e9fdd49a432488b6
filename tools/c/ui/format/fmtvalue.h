// Handing a field's value to its formatter, so that the formatter holds
// the value the field shows: text types (7, 8, 18) go over as their text,
// FT_CHR as a one-character text, every other type as a KtFormatValue
// record {type, value buffer, length word}.  A field without formatter
// (or without value) is left alone.
#pragma once

#include "ui/panel/panel.h"

void fieldFormatterTakeValue(const PanelField* field);
