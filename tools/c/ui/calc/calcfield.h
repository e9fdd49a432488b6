// A field's value as the calculator's decimal and back.
//
// fieldToNumeric: the value of a field of any numeric type (the integers
// 0, 1, 13, 26; the floating types 2, 3, 4, 5, 17; the money types 6, 14,
// 15, 16 in minor units; FT_DECIMAL 19; the old money types 20 to 23; the
// packed decimal 25), each also with 0x80, divided by 10 to the power of
// the length word where that word scales the stored number: the implied
// decimals of the integers and the money types (their absolute value),
// a length below 0 of FT_DOUBLE and FT_LDOUBLE.  The packed decimal carries
// its own scale.  Other types give 0; a failed conversion shows its box
// (calcerror.h) and gives 0.
// numericToField: the reverse, storing value in the field's own type
// (integers rounded); false, the field unchanged, for another type, a
// field without value or a value the type cannot hold (after its box).
#pragma once

#include "numeric/numeric96.h"
#include "ui/panel/panel.h"

Numeric96_t fieldToNumeric(const PanelField* field);
bool numericToField(PanelField* field, const Numeric96_t& value);
