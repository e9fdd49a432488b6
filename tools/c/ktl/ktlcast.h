// Conversions of value cells between types, in place, through one table of
// 85 rows (to, from, money mode) searched in order; the first row that fits
// the pair and the state's money mode is applied.  Rows of mode 1 apply only
// while the money mode is 1.  A pair without a row cannot be converted; a
// cell already of the target type converts to itself.
//
// Money payloads are read as R / 10,000 for texts, STRING and NUMERIC, and
// against INTEGER, BIGINT, DOUBLE, DOUBLEL and DECIMAL as R / 10,000 when
// the state's money-to-double flag is set, R / 100 when it is clear.
// Converting to MONEYL gives MONEY.
//
// A routine may raise a runtime error (a bad date or time text: error 42,
// the cell keeping its string; money and NUMERIC failures: error 64), which
// leaves through the innermost trap; where the raise comes back (no trap),
// the cast answers false.
//
// Floating-point faults are found by value, never trapped: while the state
// runs, an invalid operation or a zero divide raises runtime error 42
// "Floating point error : ..."; outside a run the IEEE result stands and
// an integer conversion gives the type's smallest value.
#pragma once

#include <cstdint>

#include "ktl/ktlvalue.h"

struct ScriptThreadState;

// A routine answers false when it raised an error that came back.
using ScriptCvtFn = bool (*)(ScriptValue* cell, int32_t unused, ScriptThreadState* state);

struct ScriptCvtRule {
  uint8_t mode;  // 0 always, else only in that money mode
  uint8_t to;
  uint8_t from;
  ScriptCvtFn convert;
};

// The table in its order, and its row count.
const ScriptCvtRule* ktlCvtRules(int* count);

bool ktlValCast(ScriptValue* cell, int type);
bool ktlValCastIn(ScriptValue* cell, int type, ScriptThreadState* state);
// 0 when converted; 1 when not, after raising error 38 (operation 17, a
// cell of the target type, the cell) when raise is nonzero.
int ktlValCastChecked(ScriptValue* cell, int type, int raise);
int ktlValCastCheckedIn(ScriptValue* cell, int type, int raise, ScriptThreadState* state);

// Floating-point checks.  A fault raises error 42 with "Floating point
// error : " and the text while the state runs; otherwise nothing happens.
void ktlFpFault(ScriptThreadState* state, const char* text);
// Truncated toward zero; NaN or out of range is an invalid operation and
// gives INT32_MIN or INT64_MIN.
int32_t ktlDoubleToInt(ScriptThreadState* state, double x);
int64_t ktlDoubleToInt64(ScriptThreadState* state, double x);
// r, the result of an operation on a and b: NaN from numbers is an
// invalid operation.
double ktlFpChecked(ScriptThreadState* state, double r, double a, double b);
// a / b: a zero divisor under a finite nonzero dividend is a zero divide.
double ktlDoubleDiv(ScriptThreadState* state, double a, double b);
