// The money bridge of input fields: a MONEY cell of a script and the
// fields' FDecimal_t or double, by the host-wide money representation.
//
// hostMoneyRepresentation asks once (then keeps the answer): host message
// 84 finds the "system" extension table; when its version entry answers 2
// or more its entry 5 gives the representation, else (and without the
// table) it is 1.  Representation 0: a MONEY cell's first 8 bytes are the
// FDecimal_t; 2: a MONEY cell holds the amount as a double; 1: the cell
// becomes MONEYL holding the amount as a 10-byte extended real.  Doubles
// and FDecimal_t convert through FMoney.  The readers take MONEY and
// MONEYL cells and answer false for any other (out unchanged);
// hostMoneyResetRepresentation forgets the kept answer.
#pragma once

#include "money/fdecimal_t.h"

struct ScriptValue;

int hostMoneyRepresentation();
void hostMoneyResetRepresentation();
bool moneyCellToFDecimal(const ScriptValue* cell, FDecimal_t* out);
void moneyCellFromFDecimal(ScriptValue* cell, const FDecimal_t* value);
bool moneyCellToDouble(const ScriptValue* cell, double* out);
void moneyCellFromDouble(ScriptValue* cell, double value);
