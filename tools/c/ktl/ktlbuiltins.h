// Built-ins of the "system" module for strings, numbers, money, bits,
// dates and times (ktlbistr.cpp, ktlbinum.cpp, ktlbidate.cpp); the
// registration routine of ktlsystem.cpp adds them under their names.
//
// Every routine reads the arguments of the current call (ktlparm.h) and
// sets its result in the frame's return cell.  An argument of another type
// than a case asks for selects another case or gives the empty value; only
// the checks named raise: conversions without a rule (error 38), an
// integer Mod by zero and a bad Date or Time (error 42), money and NUMERIC
// failures (error 64).
//
// Strings: positions are 1-based; texts are built in the work buffer,
// grown to the length needed + 1 and cut at its capacity - 1.  StrSplit
// and ASize fill a TArray given to them directly; an Array variable goes
// through the data bindings (ktlbind.h): it is written whole with a TArray
// of the new cells and read whole for its count; without a table the
// bindings raise error 42 "Array variable not supported".  StrSet never
// changes the length (a character code 0 leaves the text as it is).
//
// Numbers: Random(n) is the low 15 bits of rand() times n / 32768 in
// 64-bit arithmetic, so it stays within 0..n-1 whatever RAND_MAX is.  Mod
// of the smallest INTEGER or BIGINT by -1 is 0.  Exp, Log, Log10, Sqrt and
// Pow give what the C functions give, NaN and infinities included.
//
// Dates and times: "now" is read once per call from the local clock; while
// TESTMODE of the record-access settings is nonzero, Date starts from
// 31.12.2099 and Time gives 23:59:59.00 unless argument 0 is TRUE.  Date
// and Time parts given as INTEGER outside the range of their fields fail
// the check ("Bad date used", "Bad time used") instead of wrapping.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ktl/ktlparm.h"

// Strings.
void ktlBiStrLen();
void ktlBiIndex();
void ktlBiSubStr();
void ktlBiStrBrk();
void ktlBiTrim();
void ktlBiStrIsNumber();
void ktlBiStrUpr();
void ktlBiStrLwr();
void ktlBiMkStr();
void ktlBiStrSet();
void ktlBiStrSubst();
void ktlBiCodeFor();
void ktlBiStrFor();
void ktlBiMonName();
void ktlBiStrSplit();
void ktlBiASize();
void ktlBiStrSplit2();
void ktlBiSetDelim();

// Numbers, money, bits and special values.
void ktlBiInt();
void ktlBiBigInt();
void ktlBiDouble();
void ktlBiDoubleL();
void ktlBiMoney();
void ktlBiMoneyL();
void ktlBiDecimal();
void ktlBiNumeric();
void ktlBiExp();
void ktlBiLog();
void ktlBiLog10();
void ktlBiSqrt();
void ktlBiPow();
void ktlBiFloor();
void ktlBiRound();
void ktlBiMod();
void ktlBiAbs();
void ktlBiMin();
void ktlBiMax();
void ktlBiRandom();
void ktlBiSetDefPrec();
void ktlBiSetDefMoneyPrec();
void ktlBiSetAutoMoneyFloor();
void ktlBiAndBits();
void ktlBiOrBits();
void ktlBiXorBits();
void ktlBiNotBits();
void ktlBiShiftBits();
void ktlBiTestBits();
void ktlBiValType();
void ktlBiZeroValue();
void ktlBiNullVal();
void ktlBiOptVal();
void ktlBiNullObj();

// Dates and times.
void ktlBiDate();
void ktlBiTime();
void ktlBiDateSplit();
void ktlBiTimeSplit();
void ktlBiDtTm();
void ktlBiDtTmSplit();
void ktlBiDateShift();

// Random's arithmetic on one draw of rand().
int32_t ktlRandomScale(int draw, int32_t n);
// The text answered through the work buffer: grown to length + 1 bytes
// when smaller, the text cut at its capacity - 1, copied into the return
// cell.
void ktlRetWorkText(const char* text, size_t length);

// Argument i of the current call (the cleared spare cell past them).
inline ScriptValue* ktlBiArg(int32_t i) {
  ScriptValue* cell = nullptr;
  ktlGetParm(i, &cell);
  return cell;
}
// The value of an INTEGER argument; false, v untouched, for another type.
inline bool ktlBiIntArg(int32_t i, int32_t* v) {
  const ScriptValue* cell = ktlBiArg(i);
  if (cell->type != kValInteger) return false;
  *v = cell->i;
  return true;
}
// A BOOL argument: 1 TRUE, 0 FALSE, -1 another type.
inline int ktlBiBoolArg(int32_t i) {
  const ScriptValue* cell = ktlBiArg(i);
  return cell->type == kValBool ? (cell->bytes[0] ? 1 : 0) : -1;
}
// An INTEGER or BIGINT argument as a number, else the default.
inline int64_t ktlBiWholeArg(int32_t i, int64_t fallback) {
  const ScriptValue* cell = ktlBiArg(i);
  if (cell->type == kValInteger) return cell->i;
  if (cell->type == kValBigInt) return cell->i64;
  return fallback;
}

// A cell of a routine's own, cleared however the routine is left (a
// raised error unwinds through it).
struct KtlTempCell {
  KtlTempCell() { ktlValInit(&v); }
  ~KtlTempCell() { ktlValClear(&v); }
  KtlTempCell(const KtlTempCell&) = delete;
  KtlTempCell& operator=(const KtlTempCell&) = delete;
  ScriptValue v;
};
