// The internal module "system": the standard library's native procedures
// and constants.  ktlSystemModule makes the module for the state once
// (answering the existing one after), registering into it in the
// library's order; later names come with the parts that build them.
//
// Output built-ins share one formatter: each argument (argument 0 first)
// takes the options the compiler attached to it ("*" for width or
// precision takes the next argument when it is INTEGER, "*" for the
// letters the next STRING as a format text); a call without options uses
// width 0, precision 4, flags 0.  Print and PrintLn write to the state's
// output (PrintLn adds "\r\n" and counts a line); String answers the text,
// "Error" without arguments; Message (26), Message2 (185), MsgBox (44) and
// ErrPrint (101) send it to the host, nothing when no text was produced.
#pragma once

#include "ktl/ktlmodule.h"
#include "ktl/ktlstate.h"

ScriptModule* ktlSystemModule(ScriptThreadState* state);
// Registers the names and constants into the current module.
void ktlSystemRegister();
