// A field's value as the calculator's decimal and back.
//
// fieldToNumeric: the value of a field of the money types (6, 14, 15, 16:
// in minor units), the doubles (20, 22), the extended reals (21, 23) or
// the packed decimal (25), each also with 0x80, divided by 10 to the power
// of the absolute value of the field's length word when that is not 0
// (the packed decimal carries its own scale and is not divided).  Other
// types give 0; a failed conversion shows its box (calcerror.h) and gives 0.
// numericToField: the reverse, storing value in the field's own type;
// false, the field unchanged, for another type, a field without value or
// a failed conversion (after its box).
#pragma once

#include "numeric/numeric96.h"
#include "ui/panel/panel.h"

Numeric96_t fieldToNumeric(const PanelField* field);
bool numericToField(PanelField* field, const Numeric96_t& value);
