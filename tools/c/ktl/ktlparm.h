// Native procedures: registration and access to the current call.
//
// A native procedure takes nothing and returns nothing; it reads the
// arguments of the current frame through ktlGetParm (argument 0 the first
// written) and sets its result in the frame's return cell.  An index that
// is no argument reads as the state's spare cell, cleared, so a missing
// argument is always UNDEFINED.  The declared result type is what a
// script sees at compile time; the cell keeps whatever the routine set.
#pragma once

#include <cstdint>

#include "ktl/ktlsymbol.h"
#include "ktl/ktlvalue.h"

using KtlNativeProc = void (*)();

// A global procedure symbol of the current module run by routine.
ScriptSymbol* ktlAddProc(int resultType, const char* name, KtlNativeProc routine, uint32_t flags);

struct ScriptArg;

int32_t ktlParmCount();
// Argument i as the caller wrote it (its expression, format options and
// by-reference flags); null for a call from native code or past the
// written arguments.
ScriptArg* ktlWrittenArg(int32_t i);
// Nonzero with the argument's cell; 0 with the spare cell, cleared.
int ktlGetParm(int32_t i, ScriptValue** cell);
ScriptValue* ktlRetCell();
// Clears the return cell and sets it from the native value / the cell.
void ktlSetRetVal(int type, const void* native);
void ktlSetRetCell(const ScriptValue* cell);

// The by-reference flag word of argument i: for a call from native code
// 1024 when the argument was passed by reference, else 0; for a call from
// a script the flag word of the argument as written (by reference sets
// the bits 4 and 8192).
int32_t ktlIsOutParm(int32_t i);
// Assigns the cell to the variable the caller wrote as argument i: with
// the caller's frame current and under a trap, so a typed variable
// converts or refuses as an assignment does.  1 when assigned; 0 when i
// is no argument, the argument is no plain variable or the assignment
// failed (its error is not passed on).  From native code the argument
// cell itself takes the value.  ktlSetParmRef assigns only to an argument
// written by reference.
int ktlSetParm(int32_t i, const ScriptValue* cell);
int ktlSetParmRef(int32_t i, const ScriptValue* cell);
// ktlSetParm of a temporary cell made from the native value.
int ktlSetParmVal(int32_t i, int type, const void* native);

// The same on the frame n levels above the current one (the outermost
// frame when there are fewer).
int ktlGetParmOuter(int32_t n, int32_t i, ScriptValue** cell);
int32_t ktlIsOutParmOuter(int32_t n, int32_t i);
int32_t ktlParmCountOuter(int32_t n);
int ktlSetParmOuter(int32_t n, int32_t i, const ScriptValue* cell);
int ktlSetParmValOuter(int32_t n, int32_t i, int type, const void* native);

// Host settings by name: message 169 with {0 = get, name, result}; the
// host's text, or null when it has none.
struct KtlSettingRec {
  int32_t op;
  const char* name;
  const char* result;
};
const char* ktlHostSetting(const char* name);

// The guard of a string argument bound for a fixed buffer of limit bytes:
// a text of limit bytes or more raises runtime error 42 naming the
// parameter, its length and the largest length allowed (limit - 1).
void ktlCheckArgLength(const char* parmName, const char* text, int32_t limit);
