// The internal module "system": the standard library's native procedures
// and constants.  ktlSystemModule makes the module for the state once
// (answering the existing one after), registering into it in the
// library's order.  One table in ktlSystemRegister holds every name of the
// library with its declared result type; a name registers once its routine
// stands in the table, Run, ExistFile and DelFile only in a state that is
// not standalone.  Print declares one parameter, "PAR1".  After the
// constants the module takes its service table (ktlsysservice.h) with
// message 83, then the TArray provider.
//
// Output built-ins share one formatter: each argument (argument 0 first)
// takes the options the compiler attached to it ("*" for width or
// precision takes the next argument when it is INTEGER, "*" for the
// letters the next STRING as a format text); a call without options uses
// width 0, precision 4, flags 0.  Print and PrintLn write to the state's
// output (PrintLn adds "\r\n" and counts a line); String answers the text,
// "Error" without arguments; Message (26), Message2 (185), MsgBox (44) and
// ErrPrint (101) send it to the host, nothing when no text was produced.
// SetOutput asks the host to switch the print output (36).
#pragma once

#include "ktl/ktlmodule.h"
#include "ktl/ktlstate.h"

ScriptModule* ktlSystemModule(ScriptThreadState* state);
// Registers the names and constants into the current module.
void ktlSystemRegister();
