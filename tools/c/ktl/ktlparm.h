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

int32_t ktlParmCount();
// Nonzero with the argument's cell; 0 with the spare cell, cleared.
int ktlGetParm(int32_t i, ScriptValue** cell);
ScriptValue* ktlRetCell();
// Clears the return cell and sets it from the native value / the cell.
void ktlSetRetVal(int type, const void* native);
void ktlSetRetCell(const ScriptValue* cell);
