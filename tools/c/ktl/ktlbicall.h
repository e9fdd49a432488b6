// Built-ins acting on the interpreter itself: the caller's arguments,
// calls by name or reference, raising errors and ending the program,
// late-bound object access and questions about frames and lists.  The
// caller is the script frame below the built-in's own.
#pragma once

struct ScriptSymbol;

void ktlBiParmCount();
void ktlBiGetParm();
void ktlBiSetParm();
void ktlBiIsOutParm();
void ktlBiExecMacro();
void ktlBiExecMacro2();
void ktlBiCallR2M();
void ktlBiR2M();
void ktlBiRunError();
void ktlBiExit();
void ktlBiSetExitFlag();
void ktlBiGenSetProp();
void ktlBiGenGetProp();
void ktlBiGenRun();
void ktlBiExecExp();
void ktlBiGenEnum();
void ktlBiModuleFileName();
void ktlBiGenPropID();
void ktlBiGenNumProps();
void ktlBiGenClassName();
void ktlBiIsEqClass();
void ktlBiClassKind();
void ktlBiModuleName();
void ktlBiGetCallStack();
void ktlBiGetKtlInfo();
// Module runs and loads in a load group; a runtime error of the run (the
// module's body or the procedure named) is passed on to the caller's
// handler once the group has unloaded what it brought in.
void ktlBiExecMacroFile();
void ktlBiExecMacroModule();
void ktlBiInstLoadModule();
// ReplaceMacro(name, replacement) pushes a replacement on the global
// procedure's stack, ReplaceMacro(name) pops the newest.  Replacements are
// kept by module and procedure name, so a module unloaded since answers
// for none of its procedures.
void ktlBiReplaceMacro();
// The procedure a call of a procedure flagged kSymReplaced runs: the
// newest replacement still loaded, else the procedure itself.
ScriptSymbol* ktlReplacementOf(ScriptSymbol* procedure);
// GenObject(class name, arguments...): a new object of the class, its
// initialisation member called with the arguments.
void ktlBiGenObject();
// GenAttach(object, name, procedure): whether the object took the
// procedure as the handler of the name.
void ktlBiGenAttach();
// DebugBreak(flag): with a debugger attached, stops at the next statement.
void ktlBiDebugBreak();
