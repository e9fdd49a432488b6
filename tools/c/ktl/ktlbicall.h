// Built-ins acting on the interpreter itself: the caller's arguments,
// calls by name or reference, raising errors and ending the program,
// late-bound object access and questions about frames and lists.  The
// caller is the script frame below the built-in's own.
#pragma once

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
