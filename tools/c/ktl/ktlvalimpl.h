// Inside the value cells: the toText handlers the type table names and the
// binding operations the data bindings installed.  Internal to ktl.
#pragma once

#include <cstring>

#include "dates/dates.h"
#include "ktl/ktlnumbridge.h"
#include "ktl/ktlstate.h"
#include "ktl/ktlvalue.h"

void ktlTextUndefined(ScriptValue* cell, ScriptTextFormat* format);
void ktlTextInteger(ScriptValue* cell, ScriptTextFormat* format);
void ktlTextBigInt(ScriptValue* cell, ScriptTextFormat* format);
void ktlTextDouble(ScriptValue* cell, ScriptTextFormat* format);
void ktlTextDoubleL(ScriptValue* cell, ScriptTextFormat* format);
void ktlTextMoney(ScriptValue* cell, ScriptTextFormat* format);
void ktlTextDecimal(ScriptValue* cell, ScriptTextFormat* format);
void ktlTextNumeric(ScriptValue* cell, ScriptTextFormat* format);
void ktlTextString(ScriptValue* cell, ScriptTextFormat* format);
void ktlTextBool(ScriptValue* cell, ScriptTextFormat* format);
void ktlTextDate(ScriptValue* cell, ScriptTextFormat* format);
void ktlTextTime(ScriptValue* cell, ScriptTextFormat* format);
void ktlTextDateTime(ScriptValue* cell, ScriptTextFormat* format);
void ktlTextRef(ScriptValue* cell, ScriptTextFormat* format);
void ktlTextMemAddr(ScriptValue* cell, ScriptTextFormat* format);
void ktlTextProcRef(ScriptValue* cell, ScriptTextFormat* format);
void ktlTextSpecVal(ScriptValue* cell, ScriptTextFormat* format);
void ktlTextMethodRef(ScriptValue* cell, ScriptTextFormat* format);
void ktlTextObject(ScriptValue* cell, ScriptTextFormat* format);

// A NUMERIC cell's value; a cell made NUMERIC by its init handler has no
// block yet and reads as zero.
const Numeric96_t* ktlNumericOf(const ScriptValue* cell);

// The operations installed for a type, or null.
const KtlBindingOps* ktlBindingOps(int type);

// Writing results into cells: the cell cleared and made an empty cell of
// the type, then its payload set.
inline void ktlValBecome(ScriptValue* cell, int type) {
  ktlValClear(cell);
  std::memset(cell->bytes, 0, sizeof cell->bytes);
  cell->type = uint8_t(type);
}
inline void ktlValSetBool(ScriptValue* cell, bool v) {
  ktlValBecome(cell, kValBool);
  cell->bytes[0] = v ? 1 : 0;
}
inline void ktlValSetDouble(ScriptValue* cell, double v) {
  ktlValBecome(cell, kValDouble);
  cell->d = v;
}
inline void ktlValSetMoneyRaw(ScriptValue* cell, int type, FDecimal_t r) {
  ktlValBecome(cell, type);
  cell->i64 = r.value;
}

// Reading payloads: a DOUBLEL's value, a text (a null text is empty), a
// date, and a money amount as a double (MONEY and MONEYL by the
// money-to-double flag, DECIMAL always as R / 10,000).
inline double ktlValDoubleLOf(const ScriptValue* cell) {
  Ext80 e;
  std::memcpy(e.bytes, cell->bytes, sizeof e.bytes);
  return ext80ToDouble(&e);
}
inline const char* ktlValTextOf(const ScriptValue* cell) { return cell->s ? cell->s : ""; }
inline DateRec ktlValDateOf(const ScriptValue* cell) {
  DateRec d;
  std::memcpy(&d, cell->bytes, sizeof d);
  return d;
}
inline double ktlValMoneyDouble(const ScriptValue* cell, const ScriptThreadState* st) {
  const FDecimal_t r{cell->i64};
  return cell->type != kValDecimal && !(st && st->moneyToDouble) ? ktlMoneyToDoubleMinor(r)
                                                                 : ktlMoneyToDoubleUnits(r);
}
