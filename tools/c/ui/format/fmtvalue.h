// Handing a value to a formatter, so that the formatter holds the value a
// field shows: text types (7, 8, 18) go over as their text, FT_CHR as a
// one-character text, every other type as a KtFormatValue record {type,
// value buffer, length word}.  fmtTakeValue answers whether the value went
// over as a text; a null formatter or value is left alone.
// fieldFormatterTakeValue does this for a field's own formatter and value.
#pragma once

#include "ui/panel/panel.h"

bool fmtTakeValue(void* formatter, const void* value, int dec, int type);
void fieldFormatterTakeValue(const PanelField* field);
