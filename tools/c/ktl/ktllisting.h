// Diagnostic listings of the "system" module: an object's properties, the
// caller's locals, the call stack, the globals, the loaded modules, one
// module's contents and one symbol's module.
//
// PrintProps(object), PrintGlobs(), PrintFiles(), PrintModule(name,
// aliases) and PrintSymModule(name) write their lines to the print output;
// PrintLocs() and PrintStack() send theirs to the host as message 82.
// Value texts are cut (300 characters for properties, 40 otherwise).
// Module kinds read "MAC", "KTM", "DLM" and "Internal"; an extension
// module shows its library's path.  PrintModule shows upper-cased names,
// with aliases the names as written; it and PrintSymModule answer FALSE
// for a name they do not find.
#pragma once

#include <cstdint>

void ktlBiPrintProps();
void ktlBiPrintLocs();
void ktlBiPrintStack();
void ktlBiPrintGlobs();
void ktlBiPrintFiles();
void ktlBiPrintModule();
void ktlBiPrintSymModule();

// The call-stack report of PrintStack from the current frame outward,
// each line sent to the host with the message code (82, or 101 for a host
// that reports it after a runtime error); nothing unless the state runs.
void ktlPrintStackReport(int code);
