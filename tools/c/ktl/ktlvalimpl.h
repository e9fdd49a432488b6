// Inside the value cells: the toText handlers the type table names and the
// binding operations the data bindings installed.  Internal to ktl.
#pragma once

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
