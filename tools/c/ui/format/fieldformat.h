// The formatters of a panel's fields, made from their pictures (picture.h)
// through the formatting library (fmtlib.h); a field keeps its formatter
// and the picture it came from in its attachment.
//
// fieldFormatter (picture, field): a formatter for the format name the
// picture gives the field, told the field's value type (library version 2
// and later), the alignment of "Align:" (r 0, l 1, c 2) and, from version
// 6 on, the start number after the letter and read-only for "NoEdit";
// null when the picture gives no name or the library is missing.
// formatterFromPicture: the same without the type check, the "*" widths
// and the value type.
// fieldPrepareFormatters (when a panel opens): FT_NUMERIC fields get
// kStateType25; fields other than kinds 4 and 8 without a formatter get
// one from their picture, else their keyed template, else their type
// template (then told the type again).  The attachment records the picture
// used, none without formatter.  fieldReleaseFormatters (when it closes)
// releases them all; fieldResetFormatter makes one field's anew from the
// recorded picture; fieldRefreshFormatters renews, for library version 2
// and later, the formatters of "FMT_DEFAULT" pictures whose value type is
// no longer the field's.
// fieldPictureIsDefault: the field's picture, or its keyed template,
// chooses an "FMT_DEFAULT" name.  fieldPictureText: the first of picture,
// keyed template and type template a formatter can be made from, or null.
#pragma once

#include "ui/panel/panel.h"

void* fieldFormatter(const char* picture, const PanelField* field);
void* formatterFromPicture(const char* picture);
void fieldPrepareFormatters(Panel* panel);
void fieldReleaseFormatters(Panel* panel);
void fieldResetFormatter(Panel* panel, PanelField* field);
void fieldRefreshFormatters(Panel* panel);
bool fieldPictureIsDefault(const PanelField* field);
const char* fieldPictureText(const PanelField* field);
