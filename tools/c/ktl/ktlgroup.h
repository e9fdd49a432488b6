// Where loads happen: the start-up of an instance, load groups around the
// loads a running script asks for, module texts held in memory, single
// expression texts, and the declaration scanner of the editor's tags.
//
// ktlStartInstanceModules: under a chain root, the built-in module
// "system", message 47, message 11 with the root (the host registers its
// module providers), the module "autoinc" when one is on the macro path
// (source or compiled file), 71, then 104 asks the instance's name and a
// module of that name found the same way is loaded too.
//
// A load group (ktlLoadGroupBegin/End) records the modules compiled or
// read inside it; its filter is the state's host callback meanwhile: 38
// goes out as 62 after the module is recorded, 49 with suppression on is
// answered 1 and goes out as 4, 40 gets the outer host word in word 0;
// everything else passes.  Ending with unloadAll releases every recorded
// module (81 each); otherwise modules marked drop-when-unused that hold
// nothing are dropped (61, 81) and the rest stay, handed to the enclosing
// group.  Codes 6 and 9 of a group's trap (a script's own exit) count as
// success.
#pragma once

#include <cstdint>

#include "ktl/ktlload.h"
#include "ktl/ktlstate.h"

// The name of a module compiled from a text by ktlExecModuleText.
inline constexpr const char* kKtlTextModuleName = "$KTLTMP$";

struct ScriptNode;
struct ScriptSymbol;

// The record of one active group, on its caller's stack.
struct KtlLoadGroup {
  ScriptHostProc savedProc;
  void* savedHandle;
  RingList modules;  // KtlGroupModule
  uint8_t savedArenaFlag;
  uint8_t suppress;
  KtlLoadGroup* outer;
};

void ktlLoadGroupBegin(KtlLoadGroup* group);
int ktlLoadGroupEnd(KtlLoadGroup* group, bool unloadAll, bool markLast);
// The import filter around the load an IMPORT asks for: a group that
// suppresses errors when the enclosing one does and hands what it
// recorded to it when it ends.
void ktlImportFilterBegin(KtlLoadGroup* group);
void ktlImportFilterEnd(KtlLoadGroup* group);

uint8_t ktlLoadModuleGuarded(ScriptThreadState* state, const char* name);
uint8_t ktlLoadModuleWithReader(ScriptThreadState* state, const char* name,
                                const KtlModuleReader* reader);
// Loads under a chain root of its own after message 39 (0 when the state
// is not attached or a root is active).
uint8_t ktlLoadWithExtensions(const char* name);
uint8_t ktlLoadTextModule(const char* name, const KtlModuleReader* reader);
// A text in memory as a module: CR LF and lone CR read as LF.
uint8_t ktlLoadModuleFromText(const char* name, const char* text);
// InstLoadModule: in a run, loads and initialises name in a group;
// a failure unloads what the group brought in.
uint8_t ktlLoadInGroup(const char* name, bool suppress);
// ExecMacroFile: as ktlLoadInGroup, then entry (or message 22); every
// module the call brought in is unloaded again.
uint8_t ktlExecModule(const char* name, void (*entry)(void* host), void* host, bool suppress);
// ExecMacroModule: the same with a text compiled as "$KTLTMP$".
uint8_t ktlExecModuleText(const char* text, void (*entry)(void* host), void* host);
bool ktlStartInstanceModules(ScriptThreadState* state);

// One expression text compiled in the scope of a symbol (a module or a
// procedure; null: the lookup module); compile errors are never shown.
uint8_t ktlCompileExprText(ScriptSymbol* scope, const char* text, ScriptNode** tree,
                           ScriptSymbol** procedure, uint8_t* outerUsed);

// The procedures, classes and methods of a source file: callback (name,
// userData, the line the name stands on (at most 254 characters), file);
// a method is "M(C)".  A nonzero answer ends the scan with 0.
using KtlTagCallback = int (*)(const char* name, void* userData, const char* line,
                               const char* file);
uint8_t ktlScanDeclarations(void* userData, KtlTagCallback callback, const char* fileName);
